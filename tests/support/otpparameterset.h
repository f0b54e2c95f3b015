#pragma once

#include "models/otpparameters.h"

#include <QMetaType>

// A whole code parameter set in one expression, for test tables.
inline OtpParameters parameters(OtpParameters::Type type, OtpParameters::Algorithm algorithm, int digits, int period,
                                qint64 counter = 0)
{
    OtpParameters p;
    p.type = type;
    p.algorithm = algorithm;
    p.digits = digits;
    p.period = period;
    p.counter = counter;
    return p;
}

// Test tables carry whole parameter sets.
Q_DECLARE_METATYPE(OtpParameters)
