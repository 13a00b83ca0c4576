// Precompiled headers of the core tests: the core's plus the test framework.
#pragma once
#include "core.h"
#ifdef __cplusplus
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#endif
