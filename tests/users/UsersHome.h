#pragma once

#include "ConfigDataModule.h"
#include "MainDataModule.h"
#include "PasswordHash.h"
#include "ScriptedPrompt.h"
#include "TestDatabase.h"
#include "UserOper.h"

#include <QDir>
#include <QFile>
#include <QHash>

// An SQLite home for the dialogs: data modules up, the super administrator "admin" with
// password "Admin123", the login pictures in Image/, and scripted prompts.
class UsersHome
{
public:
    static inline const QString AdminPassword = QStringLiteral("Admin123");

    UsersHome() : m_db(TestDatabase::Backend::Sqlite)
    {
        if (!m_db.isReady()) {
            m_error = m_db.errorText();
            return;
        }
        const QDir pictures(TestHome::sourceDir() + QStringLiteral("/resources/Image"));
        for (const QString& name : pictures.entryList({QStringLiteral("*.jpg")}, QDir::Files))
            QFile::copy(pictures.filePath(name), m_db.home().file(QStringLiteral("Image/") + name));
        m_main = std::make_unique<TDM_Main>();
        if (!TDM_Main::WriteInstallValue(QStringLiteral("AdminPasswordHash"), TPasswordHash::Hash(AdminPassword)) ||
            !m_main->ReadInstallInfo() || !m_main->GetConnectionDB()) {
            m_error = QStringLiteral("installation values or database not readable");
            return;
        }
        m_config = std::make_unique<TDM_Config>();
        m_ready = true;
    }

    ~UsersHome()
    {
        m_config.reset();
        m_main.reset();
    }

    bool isReady() const { return m_ready; }
    QString errorText() const { return m_error; }
    const TestHome& home() const { return m_db.home(); }
    ScriptedPrompt& prompt() { return m_prompt; }

    // A new operator account; its identifier, empty on failure. Each password is hashed once
    // per test run: the tests are about the dialogs, not the hashing.
    QString addOperator(const QString& jobNum, const QString& name, const QString& password)
    {
        QString& hash = m_hashes[password];
        if (hash.isEmpty())
            hash = TPasswordHash::Hash(password);
        TUserOper userOper;
        const QString id = userOper.Func_GetNewUserId();
        const bool added = DM_Main->ExecuteInfo(
            QStringLiteral("INSERT INTO T_USER(F_UserId,F_UserName,F_UserPass,F_UserPhone,F_AddTime,F_JobNum) "
                           "VALUES(?,?,?,?,?,?)"),
            {id, name, hash, QStringLiteral("13800000000"), QStringLiteral("202401010000"), jobNum});
        return added ? id : QString();
    }

    void removeUsers() { DM_Main->ExecuteInfo(QStringLiteral("DELETE FROM T_USER")); }

private:
    TestDatabase m_db;
    std::unique_ptr<TDM_Main> m_main;
    std::unique_ptr<TDM_Config> m_config;
    ScriptedPrompt m_prompt;
    QHash<QString, QString> m_hashes;
    bool m_ready = false;
    QString m_error;
};
