// instance_probe FOLDER [PARAM...]: starts like the program would and prints
// "first" or "second" (then hands PARAMs over) or "failed". A first start
// stays alive for a second so that concurrent starts meet it.
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return 2;
    TSingleInstance instance(args.takeFirst());
    switch (instance.Start()) {
    case TSingleInstance::TRole::First:
        std::puts("first");
        std::fflush(stdout);
        QThread::sleep(1);
        return 0;
    case TSingleInstance::TRole::Second:
        std::puts(instance.HandOver(args) ? "second" : "second-unsent");
        return 0;
    case TSingleInstance::TRole::Failed:
        std::puts("failed");
        return 1;
    }
    return 1;
}
