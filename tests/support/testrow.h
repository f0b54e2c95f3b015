#pragma once

#include <QtTest/QTest>

// A column of the current table row, for use inside an expression.
template<class T>
T row(const char *name)
{
    return *static_cast<T *>(QTest::qData(name, qMetaTypeId<T>()));
}
