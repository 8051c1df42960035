#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class TCardInfo;

// What a reader needs from its program, passed in so that readers can be made
// without the data modules.
struct TReaderEnv
{
    QString AppDir;        // with a trailing "/"; empty: TSysOper::GetAppPath()
    QString ReaderDataDir; // where the vendor's data files go; empty: AppDir
    // Region name with fallback to the xxxx00 and xx0000 levels (TDM_Config::GetRegionNameEx).
    // Called from the reading thread; no value when it could not be looked up (database away).
    std::function<std::optional<QString>(const QString&)> RegionName;
    // The main data module's ReaderReady flag; the second family's reader sets it.
    std::atomic<bool>* ReaderReady = nullptr;
};

// A card reader of one vendor family, driven by the card reading thread. Every
// operation answers 1 for success and 0 otherwise; none throws. A reader whose
// vendor library could not be loaded answers 0 to everything.
class TIdCard
{
public:
    virtual ~TIdCard();

    virtual int OpenPort(int port, int baud) = 0;
    // 1 when a card newly placed on the reader was found and selected.
    virtual int FindCard(int port) = 0;
    // 1 when the card was read completely and its number is acceptable; card is filled.
    virtual int ReadCard(int port, TCardInfo& card) = 0;
    virtual int ClosePort(int port) = 0;

    // The reader for the installation value ReaderModel: "1" first family,
    // "3" second family; nullptr for any other model.
    static std::unique_ptr<TIdCard> Create(const QString& readerModel, int port, const TReaderEnv& env);

protected:
    explicit TIdCard(const TReaderEnv& env);

    // Loads the vendor library; a failure is logged as failureText + the reason.
    bool LoadVendorLibrary(const QString& file, const QString& failureText);
    template <typename Fn> Fn Resolve(const char* name, QStringList& missing)
    {
        auto fn = reinterpret_cast<Fn>(m_library.resolve(name));
        if (!fn)
            missing << QString::fromLatin1(name);
        return fn;
    }
    // False (logged as failureText + the missing names) when an entry point is missing.
    bool AllResolved(const QStringList& missing, const QString& failureText) const;

    // The number checks both families make, with their log lines: 17 digits and a digit or X.
    static bool AcceptCardNumber(const QString& number);
    // False (logged with failureText and the field's name) when a field holds a control
    // character: a line break in one field would shift the others.
    static bool AcceptCardFields(const QList<std::pair<QString, QString>>& namedFields, const QString& failureText);
    // Sets the card's region name, or marks it unknown when it could not be looked up.
    void TakeRegionName(TCardInfo& card) const;
    // Loads the converted photo into the record: PhotoFile and PhotoData.
    void TakePhoto(TCardInfo& card) const;

    QString m_appDir;
    QLibrary m_library;
    bool m_libraryLoaded = false;
    std::function<std::optional<QString>(const QString&)> m_regionName;
};
