#pragma once

#include <QImage>
#include <QString>

// Puts cards on the stand-in reader of a home, unplugs it, and installs the
// stand-in library into a home. kestrel-admin's "card" commands and the tests
// use it; the programs never do.
namespace ReaderSim {

// A card's items as printed on it.
struct CardFace
{
    QString name;
    QString sex;    // "男" or "女"
    QString nation; // "汉" (a trailing "族" is accepted)
    QString birth;  // "yyyy-MM-dd"
    QString address;
    QString idNumber; // 18 characters
    QString authority;
    QString valid; // "yyyy.MM.dd-yyyy.MM.dd", the end may be "长期"
    QImage photo;  // null: defaultPhoto()
};

// Empty when the card could exist; otherwise what is wrong with it.
QString checkCard(const CardFace& card);

// Lays the card on the reader, replacing any card lying there. Does not check
// the items, so tests can offer cards that the drivers must refuse.
bool placeCard(const QString& homeDir, const CardFace& card, QString* error = nullptr);
bool removeCard(const QString& homeDir, QString* error = nullptr);
// An unplugged reader fails every open, find and read until plugged again.
bool setPlugged(const QString& homeDir, bool plugged, QString* error = nullptr);

// The card photo size of second-generation cards.
inline constexpr int PhotoWidth = 102;
inline constexpr int PhotoHeight = 126;
// A plain drawn head and shoulders, used when a card is placed without a photo.
QImage defaultPhoto();

// The built stand-in library: the build tree's file, else one installed next
// to the running program. Empty when neither exists.
QString libraryFile();
// Copies the stand-in into homeDir as Lib/HSDLL/libtermb.so and
// Lib/XZXDLL/libSynIDCardAPI.so, replacing what is there.
bool installInto(const QString& homeDir, QString* error = nullptr);

} // namespace ReaderSim
