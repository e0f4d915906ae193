// Shared pieces of the file list tests: the application object and a pointer.
#pragma once

#include <QApplication>

#include "list_ports.h"

inline QApplication& FileListTestApp() {
    static int argc = 1;
    static char name[] = "test_filelist";
    static char* argv[] = {name, nullptr};
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

struct TestPointer : filelist::PointerState {
    int Pointer() const override { return value; }
    void SetPointer(int v) override { value = v; }
    int value = filelist::kPointerDefault;
};
