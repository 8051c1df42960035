#pragma once

#include <QString>
#include <QTemporaryDir>

// A throw-away program directory for one test: sets KESTREL_HOME while it lives.
class TestHome
{
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    // With a trailing "/", as TSysOper::GetAppPath returns it.
    QString path() const;
    QString file(const QString& relative) const;
    // Writes a file below the home, creating its directories.
    void write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;
    static QString sourceDir();

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};
