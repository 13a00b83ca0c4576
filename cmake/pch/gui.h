// The core's precompiled headers plus the widgets most windows and dialogs use.
#pragma once
#include "core.h"
#ifdef __cplusplus
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QWidget>
#endif
