// SPDX-License-Identifier: GPL-3.0-or-later
// vestrane-stubfloor FIRMWARE: the floor of every command that reads a
// firmware's package stubs, as a whole process for timing beside
// vestrane-cli from outside: a Qt program that starts as vestrane-cli does,
// lists FIRMWARE/system/install and reads every stub in it whole. Prints
// how many stubs and bytes it read.

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: vestrane-stubfloor FIRMWARE\n");
        return 2;
    }
    const QDir folder(arguments.at(1) + QStringLiteral("/system/install"));
    long long stubs = 0;
    long long bytes = 0;
    for (const QString& name : folder.entryList({QStringLiteral("*.sis"), QStringLiteral("*.sisx")}, QDir::Files)) {
        QFile stub(folder.filePath(name));
        if (!stub.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "vestrane-stubfloor: cannot read %s\n", qPrintable(stub.fileName()));
            return 1;
        }
        bytes += stub.readAll().size();
        ++stubs;
    }
    std::printf("%lld stubs, %lld bytes\n", stubs, bytes);
    return 0;
}
