// A measured run of the window's bulk lookup: a log of N lines (default 1,000,000) in the shape of a
// web server's access log, whose addresses are taken from the database's own segments (one in ten
// IPv6 when the database has IPv6 segments), is located through the bulk lookup window, offscreen or on
// the display there is. It prints, best of RUNS, the time from the start of the lookup to the table
// shown (and the processor time of both threads), and the longest pause of the window's event loop meanwhile (a timer ticks every 5 ms).
//
//   build/bench/bulk_window DATABASE [LINES [RUNS]]
//   build/bench/bulk_window DATABASE LINES --write FILE    only writes the log (for a look at the window)

#include "TBulkLookupWindow.h"
#include "TBulkTableModel.h"
#include "address/AddressText.h"
#include "model/IPv4Database.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>

namespace {

std::string MakeLog(const TIPv4Database& database, size_t lines) {
    std::mt19937_64 random(27);
    const auto& segments6 = database.IPv6().Segments();
    const char* const paths[] = {"/", "/index.html", "/api/v1/items?id=42", "/static/app.js", "/favicon.ico",
                                 "/login", "/images/logo.png"};
    const char* const agents[] = {"Mozilla/5.0 (X11; Linux x86_64)", "curl/7.88.1", "Wget/1.21.3",
                                  "Mozilla/5.0 (Windows NT 10.0; Win64; x64)"};
    // Visitors come back: a pool of distinct addresses, a tenth of the lines.
    std::vector<std::string> pool;
    const size_t distinct = std::max<size_t>(1, lines / 10);
    pool.reserve(distinct);
    while (pool.size() < distinct) {
        if (!segments6.empty() && random() % 10 == 0) {
            const TIPv6Segment& segment = segments6[random() % segments6.size()];
            TIPv6 address = segment.First;
            address.Lo += random() % 65536;
            pool.push_back(IPv6ToStr(address));
        } else {
            const TIPv4Block& block = database.GetBlock(static_cast<int>(random() % database.BlockCount()));
            if (block.Count == 0)
                continue;
            pool.push_back(IPv4ToStr(block.StartIP + static_cast<TIPv4>(random() % block.Count)));
        }
    }
    std::string log;
    log.reserve(lines * 110);
    char line[512];
    for (size_t i = 0; i < lines; ++i) {
        const std::string& address = pool[random() % pool.size()];
        const int size = std::snprintf(line, sizeof line,
                                       "%s - - [16/Dec/2026:%02d:%02d:%02d +0000] \"GET %s HTTP/1.1\" %d %d \"-\" \"%s\"\n",
                                       address.c_str(), static_cast<int>(i / 3600 % 24), static_cast<int>(i / 60 % 60),
                                       static_cast<int>(i % 60), paths[random() % std::size(paths)],
                                       random() % 8 == 0 ? 404 : 200, static_cast<int>(random() % 50000),
                                       agents[random() % std::size(agents)]);
        log.append(line, static_cast<size_t>(size));
    }
    return log;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATABASE [LINES [RUNS | --write FILE]]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TIPv4Database database;
    database.LoadFromFile(argv[1]);
    const size_t lines = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
    const std::string log = MakeLog(database, lines);
    if (argc > 4 && std::string(argv[3]) == "--write") {
        std::ofstream(argv[4], std::ios::binary) << log;
        std::printf("wrote %zu lines (%zu bytes) to %s\n", lines, log.size(), argv[4]);
        return 0;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    // Both ways in: a log file (opened or dropped) and the same text pasted.
    const QString path = QDir::temp().filePath(QStringLiteral("ornavo-bulk-window-%1.log").arg(QCoreApplication::applicationPid()));
    std::ofstream(path.toStdString(), std::ios::binary) << log;
    const QString text = QString::fromStdString(log);

    TBulkLookupWindow window(database);
    window.show();
    for (const bool fromFile : {true, false}) {
    double best = 1e9, bestPause = 0;
    for (int run = 0; run < runs; ++run) {
        window.Model().SetResult(nullptr);
        QElapsedTimer clock, tick;
        qint64 longestPause = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestPause = std::max(longestPause, tick.restart());
        });
        const std::clock_t cpuStart = std::clock();
        clock.start();
        tick.start();
        ticker.start();
        if (fromFile)
            window.LocateFile(path);
        else
            window.LocateText(text);
        while (window.Running())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QApplication::processEvents(); // the table and the chart painted
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        ticker.stop();
        std::printf("%s run %d: %.3f s to the table (%d rows; cpu %.3f s, both threads), longest pause of the event "
                    "loop %lld ms\n",
                    fromFile ? "file " : "paste", run + 1, seconds, window.Model().rowCount(), cpu,
                    static_cast<long long>(longestPause));
        if (seconds < best) {
            best = seconds;
            bestPause = static_cast<double>(longestPause);
        }
    }
    std::printf("%s best of %d: %.3f s for %zu lines (%zu bytes), longest pause %.0f ms\n", fromFile ? "file " : "paste",
                runs, best, lines, log.size(), bestPause);
    }
    QFile::remove(path);
    return 0;
}
