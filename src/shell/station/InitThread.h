#pragma once

#include <QPointer>
#include <QString>
#include <QThread>

// The start-up steps that need the database, run while the splash is shown: installation
// values, the database connection, the configuration service, the one-time database upgrade
// and the card reader vendor's data files. Each step is reported to the splash by a
// synchronous message (WindowMessage::ConnectingDb … InitDone). The thread works on a
// connection of its own ("init"), closed again when it ends.
class TInitThread : public QThread
{
    Q_OBJECT

public:
    static inline const QString ConnectionName = QStringLiteral("init");
    // wParam of InstallInfoFailed when ConfigKey does not decipher the database's check value.
    static constexpr qint64 ConfigKeyDiffers = 1;

    explicit TInitThread(QObject* splashWindow, QObject* parent = nullptr);
    ~TInitThread() override;

    // The steps; they use the thread's connection and so run inside run() only.
    bool ReadInstallInfo();
    // False (logged) when Install.ini's ConfigKey is not the key of the database's items.
    bool CheckConfigKey();
    bool GetServiceConfig();
    // Whether item "C9999" asks for the upgrade (below version 1; empty counts as "0").
    bool IsDataBaseUpdate();
    bool UpdateDataBase();
    void CopyRdzTermb();

    // The vendor directory under AppDir for a reader model; empty for models without files.
    static QString ReaderFileDir(const QString& readerModel);
    // Whether the file is one of the vendor's data files (".lic", ".LIC", ".dat", ".DAT").
    static bool IsReaderDataFile(const QString& fileName);

protected:
    void run() override;

private:
    void Execute();
    void send(int message, qint64 wParam = 0);

    QPointer<QObject> m_splash;
};
