#include "PreferenceStore.h"

#include "platform/AtomicFile.h"
#include "platform/KeySealer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <QtDebug>

namespace {

// A sealed API key is an object {"<scheme>": "<base64>"}; a string is a plain value left by an
// older client.
QJsonValue sealedValue(KeySealer& sealer, const QString& plain)
{
    if (plain.isEmpty())
        return QString();
    const auto blob = sealer.seal(plain.toUtf8());
    if (!blob)
        return QJsonValue::Null; // never fall back to clear text
    return QJsonObject{{QLatin1String(sealer.scheme()), QString::fromLatin1(blob->toBase64())}};
}

} // namespace

PreferenceStore::PreferenceStore(QString folder, KeySealer& sealer)
    : m_folder(std::move(folder)), m_sealer(sealer)
{
}

QString PreferenceStore::filePath() const
{
    return QDir(m_folder).filePath(QLatin1String(fileName));
}

void PreferenceStore::load()
{
    QFile file(filePath());
    if (!file.exists()) {
        m_values = {};
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw PreferenceLoadError("the preference file cannot be read");
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        // Keep the damaged file for inspection and start afresh, so the client stays usable.
        const QString aside = filePath() + QStringLiteral(".corrupt");
        QFile::remove(aside);
        QFile::rename(filePath(), aside);
        qWarning("preferences: the preference file was not a JSON object; kept aside as %s",
                 qPrintable(QDir::toNativeSeparators(aside)));
        m_values = {};
        return;
    }
    m_values = document.object();
}

std::optional<QString> PreferenceStore::getText(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->isNull())
        return std::nullopt;
    if (key == QLatin1String(PrefKey::apiKey) && it->isObject()) {
        const QJsonValue blob = it->toObject().value(QLatin1String(m_sealer.scheme()));
        if (!blob.isString())
            return std::nullopt;
        const auto plain = m_sealer.unseal(QByteArray::fromBase64(blob.toString().toLatin1()));
        if (!plain)
            return std::nullopt;
        return QString::fromUtf8(*plain);
    }
    if (!it->isString())
        throw PreferenceTypeError("preference is not a text: " + key.toStdString());
    return it->toString();
}

bool PreferenceStore::needsPreparedSealer(const QString& key) const
{
    const QJsonValue value = m_values.value(key);
    if (key != QLatin1String(PrefKey::apiKey) || !value.isObject())
        return false;
    const QJsonValue blob = value.toObject().value(QLatin1String(m_sealer.scheme()));
    return blob.isString() && m_sealer.needsPreparation(QByteArray::fromBase64(blob.toString().toLatin1()));
}

std::optional<bool> PreferenceStore::getFlag(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->isNull())
        return std::nullopt;
    if (!it->isBool())
        throw PreferenceTypeError("preference is not a flag: " + key.toStdString());
    return it->toBool();
}

void PreferenceStore::setText(const QString& key, const QString& value)
{
    if (key == QLatin1String(PrefKey::apiKey))
        m_values.insert(key, sealedValue(m_sealer, value));
    else
        m_values.insert(key, value);
    persist();
}

void PreferenceStore::setFlag(const QString& key, bool value)
{
    m_values.insert(key, value);
    persist();
}

void PreferenceStore::persist()
{
    // Written beside the old file and renamed over it: a crash or a full disk keeps the old one.
    if (!makePrivateFolder(m_folder)) {
        qWarning("preferences: the folder cannot be created");
        return;
    }
    // A plain key left by an older client is sealed by the first write that comes along.
    const QJsonValue apiKey = m_values.value(QLatin1String(PrefKey::apiKey));
    if (apiKey.isString() && !apiKey.toString().isEmpty())
        m_values.insert(QLatin1String(PrefKey::apiKey), sealedValue(m_sealer, apiKey.toString()));
    if (!writeFileAtomically(filePath(), QJsonDocument(m_values).toJson(QJsonDocument::Indented),
                             QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        qWarning("preferences: the file cannot be written");
}

PreferenceLoader::PreferenceLoader(QString folder, KeySealer& sealer)
    : m_folder(std::move(folder)), m_sealer(sealer)
{
}

PreferenceStore& PreferenceLoader::openPreferences()
{
    if (!m_store) {
        // The file is a few hundred bytes: it is read at once, so callers that open the store
        // while it loads cannot exist and every caller shares this one load.
        PreferenceStore store(m_folder, m_sealer);
        ++m_loads;
        store.load(); // throws: the next caller tries again
        m_store.emplace(std::move(store));
    }
    return *m_store;
}
