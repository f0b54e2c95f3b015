/*
 * Fills a buffer of the requested length byte by byte from Qt's system generator.
 */
#include "randomsource.h"

#include <QRandomGenerator>

QByteArray SystemRandomSource::bytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    auto *generator = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<char>(generator->bounded(256));
    return out;
}
