// The store on the frame that ends a run: the new score inserted into the
// best list (one batch, one write), through a real file in a private folder.
// Arg 0 is the game thread's time as the game spends it: the change handed
// over to the store's writer. Arg 1 is the same change waited for until it
// is on the disk (temp file, fsync, rename, folder fsync, the backup): what
// that frame spent when it made the file calls itself. The writer is idle at
// the start of every iteration, as it is when a run ends.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "BenchEngine.h"
#include "Scenes/GameScene.h"
#include "storage/UserDefault.h"

namespace {

std::string storeBenchDir() {
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/ke_bench_store_XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = std::string(made ? made : "/tmp") + "/";
    }
    return dir;
}

void BM_GameOverBestListSave(benchmark::State& state) {
    const bool waitForDisk = state.range(0) != 0;
    resetBenchEngine();
    ke::UserDefault::setStoragePath(storeBenchDir() + "UserDefault.kvs");
    ke::UserDefault* store = ke::UserDefault::getInstance();
    for (int rank = 1; rank <= 3; ++rank) GameScene::setBestPoint(GameMode::Normal, rank, 300 - 100 * rank);
    store->flush();
    long long score = 1000;
    for (auto _ : state) {
        // A new record every time, so every insertion shifts the whole list.
        benchmark::DoNotOptimize(GameScene::insertBestPoint(GameMode::Normal, ++score));
        if (waitForDisk) store->flush();
        state.PauseTiming();
        store->flush();
        state.ResumeTiming();
    }
    ke::UserDefault::destroyInstance();
}

}  // namespace

BENCHMARK(BM_GameOverBestListSave)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMicrosecond);
