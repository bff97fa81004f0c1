// Preference store write cost: one integer, committed to the file.
#include "platform/core/Log.h"
#include "platform/store/PrefStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

/// A fresh store in its own /tmp folder, removed afterwards.
struct BenchStore {
    // Stays empty when no folder could be made, which the constructor tests before opening the
    // store.
    std::string dir;
    dr::PrefStore store;
    explicit BenchStore(benchmark::State& state) {
        // A writable array, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/dr-storebench-XXXXXX";
        if (const char* made = mkdtemp(pattern)) dir = made;
        if (dir.empty() || !store.Open(dir)) state.SkipWithError("cannot open a preference store in /tmp");
    }
    ~BenchStore() {
        // Closed first, so the folder is not deleted under an open store.
        store.Close();
        std::error_code ec;
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_PrefsWriteInt(benchmark::State& state) {
    BenchStore b(state);
    int value = 0;
    // The increment makes every write differ from the last: 1, 2, 3 and so on.
    for (auto _ : state) b.store.SetInt("TotalCoins", ++value);
    if (!b.store.Persistent()) state.SkipWithError("the store degraded to memory");
}
BENCHMARK(BM_PrefsWriteInt)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_PrefsReadInt(benchmark::State& state) {
    BenchStore b(state);
    // Stores 3, unlike the default of 1 passed below, so the timed read looks up a key that was
    // written.
    b.store.SetInt("CurrentLevelIndex", 3);
    for (auto _ : state) benchmark::DoNotOptimize(b.store.GetInt("CurrentLevelIndex", 1));
}
BENCHMARK(BM_PrefsReadInt)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

/// The restart's paired write (table and wallet) in one transaction.
void BM_PrefsTransactionPair(benchmark::State& state) {
    BenchStore b(state);
    const std::string table(2000, 'c');
    int value = 0;
    for (auto _ : state) {
        // One iteration covers both writes plus the transaction around them.
        b.store.Transaction([&] {
            b.store.SetString("DozerData", table);
            b.store.SetInt("TotalCoins", ++value);
        });
    }
}
BENCHMARK(BM_PrefsTransactionPair)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
