#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlRecord>
#include <QString>
#include <QTime>
#include <QVariant>

#include <array>

// The rows of one statement run through an engine's own C interface (libpq, sqlite3), read
// forward like a forward-only QSqlQuery, values typed as the Qt driver of that engine types them.
class NativeRows
{
public:
    virtual ~NativeRows() = default;

    virtual bool next() = 0;
    virtual QVariant value(int column) const = 0;
    // The value of the column of that name, in any case.
    QVariant value(const QString& column) const
    {
        for (int i = 0; i < columnCount(); ++i) {
            if (column.compare(columnName(i), Qt::CaseInsensitive) == 0)
                return value(i);
        }
        return {};
    }
    virtual bool isNull(int column) const = 0;
    // The value as text; empty for NULL.
    virtual QString text(int column) const { return isNull(column) ? QString() : value(column).toString(); }
    // The value as UTF-8 (empty for NULL), valid until the next row or the next call of this.
    virtual QByteArrayView utf8(int column) const
    {
        m_utf8 = text(column).toUtf8();
        return m_utf8;
    }
    virtual QSqlRecord record() const = 0;
    virtual int rowsAffected() const = 0;
    // Forgets the rows (ends a read early).
    virtual void clear() = 0;

protected:
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;

    // A text from the engine's UTF-8. Flags and codes of one character are most of a row's
    // values: shared, not built.
    static QString fromUtf8(const char* text, int bytes)
    {
        static const std::array<QString, 128> ascii = [] {
            std::array<QString, 128> all;
            for (int i = 0; i < 128; ++i)
                all[size_t(i)] = QString(QChar(i));
            return all;
        }();
        if (bytes == 1 && uchar(text[0]) < 0x80)
            return ascii[size_t(uchar(text[0]))];
        return QString::fromUtf8(text, bytes);
    }

private:
    mutable QByteArray m_utf8;
};

enum class NativeRun
{
    Done,
    Failed,
    NotSuited // the caller takes the driver's way (placeholders mixed, no engine handle)
};

// Whether a value is bound as NULL, as the Qt drivers decide it: nothing, or a null text,
// byte string or invalid date and time.
inline bool isNullValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    case QMetaType::QDate:
        return !value.toDate().isValid();
    case QMetaType::QTime:
        return !value.toTime().isValid();
    case QMetaType::QDateTime:
        return !value.toDateTime().isValid();
    default:
        return false;
    }
}
