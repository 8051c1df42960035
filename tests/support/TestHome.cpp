/*
 * Points KESTREL_HOME at a fresh temporary directory while a TestHome lives and restores the
 * earlier value afterwards. Helpers build paths below it and write or read files there.
 */
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TestHome::TestHome() : m_previous(qgetenv("KESTREL_HOME"))
{
    qputenv("KESTREL_HOME", m_dir.path().toUtf8());
}

TestHome::~TestHome()
{
    // A variable that was set but empty also counts as previously unset and is removed.
    if (m_previous.isEmpty())
        qunsetenv("KESTREL_HOME");
    else
        qputenv("KESTREL_HOME", m_previous);
}

QString TestHome::path() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString TestHome::file(const QString& relative) const
{
    return path() + relative;
}

void TestHome::write(const QString& relative, const QByteArray& bytes) const
{
    const QString target = file(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile f(target);
    // A failed open writes nothing and reports nothing; read() likewise gives an empty array for a
    // missing file.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray TestHome::read(const QString& relative) const
{
    QFile f(file(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString TestHome::sourceDir()
{
    return QString::fromLocal8Bit(qgetenv("KESTREL_SOURCE_DIR"));
}
