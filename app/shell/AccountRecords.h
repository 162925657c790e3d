#pragma once

#include <QtGlobal>
#include <QList>
#include <QString>

// One counter card of the dashboard.
struct CounterCard {
    QString title;
    QString linkText;
    QString valueText;
    QString icon;
    quint32 accentColor; // ARGB
};

// One way of earning extra crystals.
struct ExtraCrystalItem {
    QString caption;
    QString payoutNote;
    double amount;
    QString icon;
    quint32 accentColor; // ARGB
};

// The account's counters as the last status answer gave them. Process-wide and never reset:
// a new sign-in shows the previous values until its first answer.
struct AccountRecords {
    QList<CounterCard> accountCounters = {
        {QStringLiteral("Online Planets"), QStringLiteral("View"), QStringLiteral("..."), QStringLiteral("planet"), 0xFF6F42C1},
        {QStringLiteral("Critical Events"), QStringLiteral("View"), QStringLiteral("..."), QStringLiteral("event"), 0xFFFFC107},
        {QStringLiteral("Crystals"), QStringLiteral("Transaction History"), QStringLiteral("..."), QStringLiteral("crystal"), 0xFFD81B60},
        {QStringLiteral("Invitees"), QStringLiteral("Space Traveling "), QStringLiteral("..."), QStringLiteral("invitees"), 0xFF3D9970},
    };
    QList<ExtraCrystalItem> extraCrystalItems = {
        {QStringLiteral("Keep online"), QStringLiteral("get extra in 7 days"), 0, QStringLiteral("online"), 0xFF6F42C1},
        {QStringLiteral("Invite 10 mates"), QStringLiteral("get extra monthly"), 0, QStringLiteral("invite"), 0xFF3D9970},
        {QStringLiteral("Use free space"), QStringLiteral("get extra monthly"), 0, QStringLiteral("space"), 0xFFD81B60},
        {QStringLiteral("Add 1T disk"), QStringLiteral("get extra monthly"), 0, QStringLiteral("disk"), 0xFFFFC107},
    };
};
