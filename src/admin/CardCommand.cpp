/*
 * Implements the card subcommand, which drives the home's simulated card reader. "place" puts a
 * card face, built from required options and an optional photo, onto the reader; "remove",
 * "unplug" and "plug" change the reader's state. runCard parses the arguments, exports --home as
 * KESTREL_HOME before reading the home path, then dispatches. The CardFields table drives both
 * option registration and card filling, so a new face field needs only one row there.
 */
#include "AdminCommand.h"

#include "ReaderSimControl.h"
#include "SysOper.h"

#include <QCommandLineParser>
#include <QImageReader>

namespace {
const QString Usage =
    QStringLiteral("card place --name 姓名 --sex 男|女 --nation 汉 --birth yyyy-MM-dd --address 住址 --id 身份证号 "
                   "--authority 签发机关 --valid yyyy.MM.dd-yyyy.MM.dd [--photo FILE] [--home DIR] | "
                   "card remove|unplug|plug [--home DIR]   (the stand-in card reader of the home)");

// Pairs a command-line option name with the CardFace member it fills, through a pointer to member.
struct Field
{
    const char* option;
    QString ReaderSim::CardFace::*member;
};

const Field CardFields[] = {
    {"name", &ReaderSim::CardFace::name},           {"sex", &ReaderSim::CardFace::sex},
    {"nation", &ReaderSim::CardFace::nation},       {"birth", &ReaderSim::CardFace::birth},
    {"address", &ReaderSim::CardFace::address},     {"id", &ReaderSim::CardFace::idNumber},
    {"authority", &ReaderSim::CardFace::authority}, {"valid", &ReaderSim::CardFace::valid},
};

// Exit code 2 marks a usage error, distinct from 1 for a failed action.
int usageError(QTextStream& err, const QString& problem)
{
    err << "card: " << problem << "\nusage: kestrel-admin " << Usage << "\n";
    return 2;
}

int placeCard(const QCommandLineParser& parser, const QString& home, QTextStream& out, QTextStream& err)
{
    ReaderSim::CardFace card;
    // Every face field is mandatory: the first missing option stops with a usage error, before any
    // photo is read.
    for (const Field& field : CardFields) {
        const QString option = QString::fromLatin1(field.option);
        if (!parser.isSet(option))
            return usageError(err, QStringLiteral("缺少 --") + option);
        card.*field.member = parser.value(option).trimmed();
    }
    if (parser.isSet(QStringLiteral("photo"))) {
        QImageReader reader(parser.value(QStringLiteral("photo")));
        card.photo = reader.read();
        if (card.photo.isNull()) {
            err << "card: 无法读取照片 " << reader.fileName() << ": " << reader.errorString() << "\n";
            return 1;
        }
    }
    // The whole face is checked before the reader is touched; a non-empty message means the card
    // is rejected.
    if (const QString wrong = ReaderSim::checkCard(card); !wrong.isEmpty()) {
        err << "card: " << wrong << "\n";
        return 1;
    }
    QString error;
    if (!ReaderSim::placeCard(home, card, &error)) {
        err << "card: " << error << "\n";
        return 1;
    }
    out << "card: " << card.name << " " << card.idNumber << " 已放到读卡器上\n";
    return 0;
}

int runCard(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("home"), QString(), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("photo"), QString(), QStringLiteral("FILE")});
    for (const Field& field : CardFields)
        parser.addOption({QString::fromLatin1(field.option), QString(), QStringLiteral("VALUE")});
    // QCommandLineParser treats the first list element as the program name, so "card" is prepended
    // to keep the real first argument as a positional word.
    if (!parser.parse(QStringList{QStringLiteral("card")} + arguments))
        return usageError(err, parser.errorText());
    const QStringList words = parser.positionalArguments();
    if (words.size() != 1)
        return usageError(err, QStringLiteral("需要一个子命令"));
    // Set first so that a --home is in place before the home path is read.
    if (parser.isSet(QStringLiteral("home")))
        qputenv("KESTREL_HOME", parser.value(QStringLiteral("home")).toLocal8Bit());
    const QString home = TSysOper::GetAppPath();

    const QString action = words.first();
    if (action == QLatin1String("place"))
        return placeCard(parser, home, out, err);
    const bool known =
        action == QLatin1String("remove") || action == QLatin1String("unplug") || action == QLatin1String("plug");
    if (!known)
        return usageError(err, QStringLiteral("未知子命令 ") + action);
    // For remove, unplug and plug, any option besides --home is refused; for example, "plug --name
    // x" is a usage error.
    if (parser.optionNames().size() > (parser.isSet(QStringLiteral("home")) ? 1 : 0))
        return usageError(err, action + QStringLiteral(" 只接受 --home"));
    QString error;
    // Anything other than remove here is plug or unplug, which call setPlugged with true or false.
    const bool done = action == QLatin1String("remove")
                          ? ReaderSim::removeCard(home, &error)
                          : ReaderSim::setPlugged(home, action == QLatin1String("plug"), &error);
    if (!done) {
        err << "card: " << error << "\n";
        return 1;
    }
    return 0;
}

const AdminCommandRegistration registration({QStringLiteral("card"), Usage, runCard});
} // namespace
