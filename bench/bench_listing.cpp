// Listing a country of 100,000 segments in the locator window, against filling the same list widget
// with the same lines without progress or event processing. The listing must stay within 1.5 times
// the plain fill, with at most 1,001 rounds of event processing (counter "event_rounds").
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_listing

#include "SegmentLine.h"
#include "TZelkMainForm.h"
#include "TSegmentList.h"
#include "address/AddressText.h"
#include "model/IPv4Database.h"

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>

namespace {

constexpr int SegmentCount = 100000;
const TCountryCode ListedCode = PackCode('F', 'R');

class TCountingForm : public TZelkMainForm {
public:
    using TZelkMainForm::TZelkMainForm;
    int Rounds = 0;
    std::chrono::steady_clock::duration EventTime{}; // wall time spent processing events

protected:
    void ProcessPendingEvents() override {
        ++Rounds;
        const auto start = std::chrono::steady_clock::now();
        TZelkMainForm::ProcessPendingEvents();
        EventTime += std::chrono::steady_clock::now() - start;
    }
};

// A database whose country FR has SegmentCount segments of 256 addresses from 10.0.0.0 on.
std::string WriteDatabase(const QTemporaryDir& dir) {
    const std::string path = dir.filePath(QStringLiteral("country.ip4")).toStdString();
    std::ofstream file(path, std::ios::binary);
    file << "IPDB10" << '0' << 'x' << "20030301";
    for (int i = 0; i < SegmentCount; ++i)
        file << "ripencc|FR|ipv4|" << IPv4ToStr(0x0A000000u + static_cast<TIPv4>(i) * 256u)
             << "|256|20010101|allocated\n";
    return path;
}

// One window, shown, for all the benchmarks of the run; main() destroys it while the application lives.
std::unique_ptr<TCountingForm> SharedForm;

TCountingForm& Form() {
    static const QTemporaryDir dir;
    if (!SharedForm) {
        SharedForm = std::make_unique<TCountingForm>(WriteDatabase(dir));
        SharedForm->show();
        (void)QTest::qWaitForWindowExposed(SharedForm.get());
    }
    return *SharedForm;
}

void BM_ListCountry(benchmark::State& state) {
    TCountingForm& form = Form();
    int rounds = 0;
    std::chrono::steady_clock::duration eventTime{};
    for (auto _ : state) {
        form.Rounds = 0;
        form.EventTime = {};
        form.ListCountry(ListedCode, nullptr);
        rounds = std::max(rounds, form.Rounds);
        eventTime += form.EventTime;
    }
    if (form.ListBox->count() != SegmentCount)
        state.SkipWithError("the listing did not list every segment");
    // The most rounds any one listing needed, and the mean event time per listing.
    state.counters["event_rounds"] = rounds;
    state.counters["events_ms"] =
        std::chrono::duration<double, std::milli>(eventTime).count() / static_cast<double>(state.iterations());
    state.counters["lines"] = form.ListBox->count();
}

// The same lines into the same list widget, inside the same update bracket, without progress.
void BM_FillWithoutProgress(benchmark::State& state) {
    TCountingForm& form = Form();
    const auto* blocks = form.Database().CountryBlocks(ListedCode);
    for (auto _ : state) {
        form.ListBox->clear();
        const TUpdateBracket bracket(*form.ListBox);
        for (const TIPv4Block* block : *blocks)
            form.ListBox->addItem(QString::fromLatin1(SegmentLine(*block)));
    }
    state.counters["lines"] = form.ListBox->count();
}

BENCHMARK(BM_FillWithoutProgress)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ListCountry)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SharedForm.reset();
    return 0;
}
