// Start-up: each run starts a fresh process (this program again, as a child) and takes the
// time from the start to the first exposure of its main window, and the resident memory once
// the documents it was given are open. The child is either the program itself (its own entry
// point, with the files as arguments) or a bare Qt MDI window started the same way. Printed as
// ratios to the bare window: start-up (goal <= 1.5 on an X display) and the memory with one
// 65535-sample document; thirty 32010-sample documents are reported as time and memory.
// Run it under xvfb-run for the X display figure; offscreen is the default without a display.
#include "documents/RGHeader.h"
#include "documents/TdrFile.h"
#include "shell/ProgramEntry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// ---- the child ---------------------------------------------------------------------------

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

QMainWindow *shownMainWindow(QObject *exposed)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *main = qobject_cast<QMainWindow *>(widget);
        if (main && main->isVisible() && main->windowHandle() == exposed)
            return main;
    }
    return nullptr;
}

// Says "shown" at the main window's first exposure, then "ready <kB>" once the expected
// documents are open, and ends the process at once.
class ShownWatch : public QObject
{
public:
    explicit ShownWatch(int documents) : documents_(documents) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!main_ && event->type() == QEvent::Expose && watched->isWindowType()) {
            main_ = shownMainWindow(watched);
            if (main_) {
                std::printf("shown\n");
                std::fflush(stdout);
                QTimer::singleShot(0, this, [this] { waitForDocuments(); });
            }
        }
        return false;
    }

private:
    void waitForDocuments()
    {
        const QMdiArea *area = main_->findChild<QMdiArea *>();
        const int open = area ? int(area->subWindowList().size()) : 0;
        if (open >= documents_) {
            std::printf("ready %ld\n", residentKilobytes());
            std::fflush(stdout);
            std::_Exit(0);
        }
        QTimer::singleShot(5, this, [this] { waitForDocuments(); });
    }

    int documents_;
    QMainWindow *main_ = nullptr;
};

int runChild(int argc, char **argv)
{
    // argv: self --child program|bare <documents> [files...]
    const bool bare = std::string(argv[2]) == "bare";
    const int documents = std::atoi(argv[3]);
    // The program sees itself started with the files only.
    std::vector<char *> arguments{argv[0]};
    for (int i = 4; i < argc; ++i)
        arguments.push_back(argv[i]);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    QApplication application(count, arguments.data());
    ShownWatch watch(documents);
    application.installEventFilter(&watch);
    if (!bare)
        return WinMain(application);
    QMainWindow window;
    window.setCentralWidget(new QMdiArea(&window));
    window.resize(1024, 768);
    window.show();
    return application.exec();
}

// ---- the benchmarks ----------------------------------------------------------------------

QString selfPath;
QTemporaryDir *folders = nullptr;

QStringList documentFiles(int count, int samples)
{
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = folders->filePath(QStringLiteral("doc-%1-%2.tdr").arg(samples).arg(i));
        if (!QFile::exists(path)) {
            TRGHeader header;
            header.Flags = TRGHeader::NewFormFlag;
            header.RangeExp = 7;
            header.ScaleExp = 16;
            header.KukCode = 500;
            header.setNameText(QStringLiteral("doc %1").arg(i));
            QByteArray trace(samples, char(127));
            for (int s = 0; s < samples; ++s)
                trace[s] = char(127 + int(60 * std::sin(s * 0.01) * std::exp(-s * 4.0 / samples)));
            writeTdrFile(path, header, trace, samples);
        }
        files.append(path);
    }
    return files;
}

// Starts one child; the times to "shown" and "ready" in seconds, and its resident kilobytes.
struct ChildRun {
    double shown = -1;
    double ready = -1;
    long kilobytes = -1;
};

ChildRun runOnce(const QString &mode, const QStringList &files)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A home of its own: no settings, documents or instance of the user's are touched.
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = folders->filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QString::fromLatin1(name), folder);
    }
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--child"), mode, QString::number(files.size())};
    arguments += files;
    ChildRun run;
    QElapsedTimer clock;
    clock.start();
    child.start(selfPath, arguments);
    QByteArray said;
    while (run.ready < 0 && child.waitForReadyRead(60000)) {
        said += child.readAll();
        if (run.shown < 0 && said.contains("shown\n"))
            run.shown = double(clock.nsecsElapsed()) * 1e-9;
        const qsizetype ready = said.indexOf("ready ");
        if (ready >= 0 && said.indexOf('\n', ready) > 0) {
            run.ready = double(clock.nsecsElapsed()) * 1e-9;
            run.kilobytes = said.mid(ready + 6, said.indexOf('\n', ready) - ready - 6).toLong();
        }
    }
    child.kill();
    child.waitForFinished(5000);
    return run;
}

void Startup(benchmark::State &state, const QString &mode, int documents, int samples, bool untilReady)
{
    const QStringList files = documentFiles(documents, samples);
    long kilobytes = 0;
    for (auto _ : state) {
        const ChildRun run = runOnce(mode, files);
        if (run.ready < 0) {
            state.SkipWithError("the child did not show its window");
            break;
        }
        state.SetIterationTime(untilReady ? run.ready : run.shown);
        kilobytes = run.kilobytes;
    }
    state.counters["rss_kB"] = double(kilobytes);
}

// Prints the usual table, then the ratios to the bare window.
class StartupReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            times_[run.run_name.function_name] = run.GetAdjustedRealTime();
            memory_[run.run_name.function_name] = run.counters.at("rss_kB").value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto &out = GetOutputStream();
        if (times_.count("BareMdiWindow") && times_.count("Program"))
            out << "start-up / bare Qt MDI window: " << times_["Program"] / times_["BareMdiWindow"] << " (goal <= 1.5)\n";
        if (memory_.count("BareMdiWindow") && memory_.count("OneDocument65535"))
            out << "resident memory with one 65535-sample document / bare Qt MDI window: "
                << memory_["OneDocument65535"] / memory_["BareMdiWindow"] << " (" << memory_["OneDocument65535"] / 1024
                << " MiB against " << memory_["BareMdiWindow"] / 1024 << " MiB)\n";
        if (times_.count("ThirtyDocuments32010"))
            out << "thirty 32010-sample documents: " << times_["ThirtyDocuments32010"] << " ms to shown and open, "
                << memory_["ThirtyDocuments32010"] / 1024 << " MiB resident\n";
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, double> memory_;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--child")
        return runChild(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication application(argc, argv);
    selfPath = QCoreApplication::applicationFilePath();
    QTemporaryDir temporary;
    folders = &temporary;
    const auto add = [](const char *name, const QString &mode, int documents, int samples, bool untilReady) {
        benchmark::RegisterBenchmark(name, [=](benchmark::State &state) {
            Startup(state, mode, documents, samples, untilReady);
        })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
    };
    add("BareMdiWindow", QStringLiteral("bare"), 0, 0, false);
    add("Program", QStringLiteral("program"), 0, 0, false);
    add("OneDocument65535", QStringLiteral("program"), 1, 65535, true);
    add("ThirtyDocuments32010", QStringLiteral("program"), 30, 32010, true);
    benchmark::Initialize(&argc, argv);
    StartupReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
