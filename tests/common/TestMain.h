#pragma once

// main() for a test whose cases need what not every machine has (common/TestEnvironment.h): as
// QTEST_MAIN and QTEST_GUILESS_MAIN, but a run in which a case could not run exits so that ctest
// counts it as skipped.

#include "common/TestEnvironment.h"

#include <QtTest>

#define PX_TEST_MAIN_WRAPPER(TestObject, ...)                                                                \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                   \
        __VA_ARGS__                                                                                          \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return TestEnvironment::exitStatus(QTest::qExec(&tc, argc, argv));                                   \
    }

#define PX_TEST_MAIN(TestObject) PX_TEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP())
#define PX_TEST_GUILESS_MAIN(TestObject) PX_TEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
