#pragma once

#include <QString>

// The stand-in reader's device state, kept in <home>/ReaderSpool/ so that the
// library (inside a program) and kestrel-admin (another process) share it:
//   card.json  the card lying on the reader (absent: no card); replaced atomically
//   selected   the "id" of the card a reader last selected: a selected card is not
//              found again until it is lifted off or another card is placed
//   unplugged  present while the reader is disconnected
namespace ReaderSpool {
inline constexpr QLatin1String Folder{"ReaderSpool/"};
inline constexpr QLatin1String CardFile{"card.json"};
inline constexpr QLatin1String SelectedFile{"selected"};
inline constexpr QLatin1String UnpluggedFile{"unplugged"};

// Keys of card.json. Values are as printed on the card: birth "yyyy-MM-dd",
// validity dates "yyyy.MM.dd" (the end may be "长期"), sex "男"/"女", nation
// without "族"; photo is a 24-bit bitmap in base64.
inline constexpr QLatin1String KeyId{"id"};
inline constexpr QLatin1String KeyName{"name"};
inline constexpr QLatin1String KeySex{"sex"};
inline constexpr QLatin1String KeyNation{"nation"};
inline constexpr QLatin1String KeyBirth{"birth"};
inline constexpr QLatin1String KeyAddress{"address"};
inline constexpr QLatin1String KeyNumber{"number"};
inline constexpr QLatin1String KeyAuthority{"authority"};
inline constexpr QLatin1String KeyValidStart{"validStart"};
inline constexpr QLatin1String KeyValidEnd{"validEnd"};
inline constexpr QLatin1String KeyPhoto{"photo"};
} // namespace ReaderSpool
