#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>
#include <stdexcept>

class KeySealer;

// The preference keys and their owners.
namespace PrefKey {
inline constexpr char userName[] = "username";
inline constexpr char apiKey[] = "apikey";
inline constexpr char newsId[] = "newsID";
inline constexpr char showMinimized[] = "showMinimized";
inline constexpr char isFirst[] = "isFirst";
inline constexpr char lastTempPath[] = "lastTempPath";
inline constexpr char skip[] = "skip";
inline constexpr char keepExploring[] = "keepExploring"; // flag; absent is false
inline constexpr char runsAtOnce[] = "runsAtOnce";       // text "1" to "4"; absent or other is 1
inline constexpr char keepAwakeWhileCreating[] = "keepAwakeWhileCreating"; // flag; absent is true
inline constexpr char keepAwakeWhileMining[] = "keepAwakeWhileMining";     // flag; absent is false
// The tray's notifications: one switch per kind (flags; absent is true) and "Pause all".
inline constexpr char notifyCrystals[] = "notifyCrystals";
inline constexpr char notifyPlanetsDown[] = "notifyPlanetsDown";
inline constexpr char notifyCriticalEvents[] = "notifyCriticalEvents";
inline constexpr char notifyMining[] = "notifyMining";
inline constexpr char notifyExploring[] = "notifyExploring";
inline constexpr char notifyUpdate[] = "notifyUpdate";
inline constexpr char notifyService[] = "notifyService";
inline constexpr char notificationsPaused[] = "notificationsPaused"; // flag; absent is false
inline constexpr char keepHistory[] = "keepHistory";                 // flag; absent is true
} // namespace PrefKey

// A value stored under a key with the other type.
struct PreferenceTypeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The store's file exists but cannot be read.
struct PreferenceLoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The persistent per-user key-value store: texts and booleans in "preferences.json". Reads come
// from memory; every write persists the whole store atomically. The API key is kept sealed.
class PreferenceStore {
public:
    static constexpr char fileName[] = "preferences.json";

    PreferenceStore(QString folder, KeySealer& sealer);

    // Reads the file; a file that is not a JSON object is kept aside as "*.corrupt" and the
    // store starts empty. Throws PreferenceLoadError when the file cannot be read at all.
    void load();

    std::optional<QString> getText(const QString& key) const;
    // Whether reading `key` needs the sealer's slow key first (KeySealer::prepare): a sealed
    // value that only that key opens. Asks nothing of the sealer's source.
    bool needsPreparedSealer(const QString& key) const;
    std::optional<bool> getFlag(const QString& key) const;
    // A write that cannot be persisted keeps the value in memory for this run.
    void setText(const QString& key, const QString& value);
    void setFlag(const QString& key, bool value);

    QString filePath() const;

private:
    void persist();

    QString m_folder;
    KeySealer& m_sealer;
    QJsonObject m_values;
};

// Hands out the process-wide store, loading it on first use. A failed load is tried again by
// the next caller.
class PreferenceLoader {
public:
    PreferenceLoader(QString folder, KeySealer& sealer);
    PreferenceStore& openPreferences();
    int loadCount() const { return m_loads; }

private:
    QString m_folder;
    KeySealer& m_sealer;
    std::optional<PreferenceStore> m_store;
    int m_loads = 0;
};
