/*
 * Resets a card record by assigning a default-constructed TCardInfo.
 */
#include "CardInfo.h"

void TCardInfo::Clear()
{
    *this = TCardInfo();
}
