// A configuration store on a real INI file in a temporary folder.
#pragma once

#include "config/ConfigStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

struct StoreFile
{
    explicit StoreFile(const QByteArray &Text = "[Connection]\r\n")
    {
        Path = Dir.filePath(QStringLiteral("Z810Viewer.ini"));
        QFile f(Path);
        if (f.open(QIODevice::WriteOnly))
            f.write(Text);
        f.close();
        Store = std::make_unique<ConfigStore>(Path);
    }
    QTemporaryDir Dir;
    QString Path;
    std::unique_ptr<ConfigStore> Store;
};
