/*
 * Both forms of figuresOf go through the one `m_query`, so a call still under way from either is
 * known to the other.
 */
#include "VolumeFiguresQuery.h"

VolumeFiguresQuery::VolumeFiguresQuery(Ask ask, std::chrono::milliseconds deadline)
    : m_ask(std::move(ask)), m_query(deadline)
{
}

QCoro::Task<std::vector<std::optional<VolumeFiguresQuery::Figures>>>
VolumeFiguresQuery::figuresOf(const QStringList& roots)
{
    return m_query.ask(roots, m_ask);
}

QCoro::Task<std::vector<std::optional<VolumeFiguresQuery::Figures>>>
VolumeFiguresQuery::figuresOf(const QStringList& roots, Ask ask, std::optional<std::chrono::milliseconds> deadline)
{
    return m_query.ask(roots, std::move(ask), deadline);
}
