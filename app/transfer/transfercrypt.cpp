/*
 * Turns a failure to open a file into user text; Damaged shares the return after the switch.
 */
#include "transfer/transfercrypt.h"

using namespace Qt::StringLiterals;

namespace TransferCrypt {

QString failureText(OpenFailure failure)
{
    switch (failure) {
    case OpenFailure::WrongPassword:
        return u"Wrong password."_s;
    case OpenFailure::Damaged:
        break;
    }
    return u"This file is damaged or incomplete."_s;
}

} // namespace TransferCrypt
