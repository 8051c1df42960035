#pragma once

#include "ReaderSimControl.h"

// A card as printed, with a valid number; photo left to the test.
inline ReaderSim::CardFace sampleCard()
{
    return {QStringLiteral("张三丰"),
            QStringLiteral("男"),
            QStringLiteral("汉"),
            QStringLiteral("1985-03-07"),
            QStringLiteral("广东省汕头市龙湖区长平路88号"),
            QStringLiteral("440524198503070016"),
            QStringLiteral("汕头市公安局龙湖分局"),
            QStringLiteral("2015.01.01-2035.01.01"),
            QImage()};
}
