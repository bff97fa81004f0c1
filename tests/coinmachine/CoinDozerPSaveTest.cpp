// The restart payout of a table too long for one frame, in the game's SQLite
// store: written over frames, stored whole in one commit as the table lay
// when the payout was made, all or nothing for a process killed at any
// frame, and stored before whatever reads or writes the table next; the same
// for the refund a restore stores of the coins it could not place.
#include "coinmachine/CoinDozerP.h"
#include "coinmachine/CoinTableFormat.h"
#include "coinmachine/Coinvalue.h"
#include "platform/physics/BoxCollider.h"
#include "support/CoinMachineFixture.h"

#include "TempDir.h"

#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace dr::test {
namespace {

constexpr size_t kCoins = 1000;
/// The frames a payout of kCoins coins spans after its call: the text
/// formatted, the old text's room freed in the store, the new text written,
/// its pages written out to the journal uncommitted, then committed.
constexpr int kSaveFrames = static_cast<int>((kCoins + CoinDozerP::kSavePerFrame - 1) / CoinDozerP::kSavePerFrame) + 4;

/// The wallet and the table as the file holds them (what a new process reads).
struct Stored {
    int total = -1;
    std::string table;
    bool operator==(const Stored& o) const { return total == o.total && table == o.table; }
};

void PrintTo(const Stored& s, std::ostream* os) {
    *os << "wallet " << s.total << ", table of " << s.table.size() << " bytes";
}

class CoinDozerPSaveTest : public CoinMachineFixture {
  protected:
    void SetUp() override {
        CoinMachineFixture::SetUp();
        for (int kind = 0; kind < 3; ++kind)
            CoinKind(kind, {{"name", "Coin"}, {"components", {{{"type", "Coinvalue"}, {"index", 0}}}}});
        ASSERT_TRUE(Prefs::Store().Open(dir.path));
        ScoreManager::SetTotalCoins(10);
        CoinDozerP::SetDozerData("[]");
        wallet->DisplayCoinScreens = 7;
        NewMachine();
    }

    /// A machine whose table holds kCoins coins.
    void NewMachine() {
        CoinMachineFixture::NewMachine();
        for (size_t i = 0; i < kCoins; ++i) {
            GameObject* coin = scene.CreateObject("Coin", table);
            coin->GetTransform()->SetLocalPosition(
                Vec3{0.5f * static_cast<float>(i % 40), 0.1f, 0.5f * static_cast<float>(i / 40)});
            coin->AddComponent<Coinvalue>()->index = static_cast<int>(i % 3);
        }
    }
    /// The table moves on: every coin a little forward.
    void Push() {
        for (Transform* c : table->Children()) c->SetLocalPosition(c->GetLocalPosition() + Vec3{0, 0, 0.01f});
    }
    void RemoveCoins(size_t n) {
        for (size_t i = 0; i < n; ++i) scene.Destroy(table->Children()[i]->GetGameObject());
    }

    Stored ReadStored() const {
        Stored s;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((dir.path + "/prefs.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &st, nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW) {
                    const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                    if (key == "TotalCoins") s.total = sqlite3_column_int(st, 1);
                    if (key == "DozerData") s.table = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                }
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(db);
        return s;
    }

    /// Runs `start` in a forked process on its own store connection, then
    /// `frames` frames (each after `beforeFrame`), and kills it with SIGKILL;
    /// returns once it is dead. The caller closes its own connection first.
    void KilledAfter(int frames, const std::function<void()>& start, const std::function<void()>& beforeFrame = {}) {
        const pid_t pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            if (!Prefs::Store().Open(dir.path)) _exit(2);
            start();
            for (int i = 0; i < frames; ++i) {
                if (beforeFrame) beforeFrame();
                scene.RunFrame(1.0f / 60.0f);
            }
            raise(SIGKILL);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }

    TempDir dir{"dr-save"};
};

TEST_F(CoinDozerPSaveTest, ALongTableIsStoredWholeInOneCommitAsItLayAtThePayout) {
    const Stored before{10, "[]"};
    ASSERT_EQ(ReadStored(), before);
    const Stored after{17, CoinTableFormat::Write(machine->CollectTable())};

    EXPECT_EQ(machine->SaveTableAndPay(), 17);
    EXPECT_TRUE(machine->HasPaid());
    int frames = 0;
    for (; machine->Saving() && frames < 3 * kSaveFrames; ++frames) {
        EXPECT_EQ(ReadStored(), before) << "frame " << frames;
        Push();
        Frames(1);
    }
    EXPECT_EQ(frames, kSaveFrames);
    EXPECT_EQ(ReadStored(), after);
    EXPECT_EQ(CoinDozerP::DozerData(), after.table);
    EXPECT_EQ(ScoreManager::TotalCoins(), 17);
}

TEST_F(CoinDozerPSaveTest, AProcessKilledAtAnyFrameOfThePayoutHasStoredAllOfItOrNone) {
    const Stored before{10, "[]"};
    const Stored after{17, CoinTableFormat::Write(machine->CollectTable())};
    Prefs::Store().Close(); // no connection is carried into a child
    for (int k = 0; k <= kSaveFrames; ++k) {
        SCOPED_TRACE("killed after " + std::to_string(k) + " frames");
        KilledAfter(
            k, [&] { machine->SaveTableAndPay(); }, [&] { Push(); });
        if (HasFatalFailure()) return;
        EXPECT_EQ(ReadStored(), k < kSaveFrames ? before : after);
    }
    ASSERT_TRUE(Prefs::Store().Open(dir.path));
}

// Whatever reads or writes the table while a payout is still being written
// finds it stored first: payouts are stored whole and in the order made.
TEST_F(CoinDozerPSaveTest, WhatComesAfterAPayoutBeingWrittenFindsItStored) {
    struct Case {
        const char* what;
        std::function<void()> next;
        int total;
        size_t tableCoins;
    };
    const Case cases[] = {
        {"a second payout of a smaller table",
         [this] {
             RemoveCoins(100);
             wallet->DisplayCoinScreens = 10;
             EXPECT_EQ(machine->SaveTableAndPay(), 20);
         },
         20, kCoins - 100},
        {"a save of a smaller table",
         [this] {
             RemoveCoins(100);
             machine->SaveData();
         },
         17, kCoins - 100},
        {"a restore", [this] { machine->LoadCoins(); }, 17, kCoins},
        {"the machine destroyed", [this] { scene.Destroy(machine->GetGameObject()); }, 17, kCoins},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScoreManager::SetTotalCoins(10);
        CoinDozerP::SetDozerData("[]");
        wallet->DisplayCoinScreens = 7;
        if (!machine) NewMachine();
        EXPECT_EQ(machine->SaveTableAndPay(), 17);
        Frames(1);
        ASSERT_TRUE(machine->Saving());
        c.next();
        const bool destroyed = machine->IsDestroyed();
        if (!destroyed) {
            while (machine->Saving()) Frames(1);
            Frames(1);
            EXPECT_EQ(table->ChildCount(), c.tableCoins);
        }
        const Stored stored = ReadStored();
        EXPECT_EQ(stored.total, c.total);
        std::string error;
        const auto records = CoinTableFormat::Read(stored.table, error);
        ASSERT_TRUE(records) << error;
        EXPECT_EQ(records->size(), c.tableCoins);
        if (!destroyed) scene.Destroy(machine->GetGameObject());
        Frames(1);
        machine = nullptr;
    }
}

TEST_F(CoinDozerPSaveTest, AProcessKilledAtAnyFrameOfARestoresRefundHasStoredAllOfItOrNone) {
    // A stored table of 600 coins whose first 20 lie inside a wall: the
    // restore pays those 20 (a coin of this template is worth 1) and stores
    // the 580 others, over frames.
    GameObject* wall = scene.CreateObject("Wall");
    wall->GetTransform()->SetPosition(Vec3{-5, 0, 0});
    auto* box = wall->AddComponent<BoxCollider>();
    box->size = Vec3{2, 2, 40};
    box->Refresh();
    std::vector<Gtransform> stored, kept;
    for (int i = 0; i < 600; ++i) {
        Gtransform r;
        r.position = i < 20 ? Vec3{-5, 0.1f, static_cast<float>(i)}
                            : Vec3{0.5f * static_cast<float>(i % 40), 0.1f, 0.5f * static_cast<float>(i / 40)};
        stored.push_back(r);
        if (i >= 20) kept.push_back(r);
    }
    CoinDozerP::SetDozerData(CoinTableFormat::Write(stored));
    const Stored before{10, CoinTableFormat::Write(stored)};
    const Stored after{30, CoinTableFormat::Write(kept)};
    Prefs::Store().Close();     // no connection is carried into a child
    constexpr int kFrames = 30; // reading, placing, then the refund's frames
    for (int k = 0; k <= kFrames; ++k) {
        SCOPED_TRACE("killed after " + std::to_string(k) + " frames");
        KilledAfter(k, [&] { machine->Setup(); });
        if (HasFatalFailure()) return;
        const Stored now = ReadStored();
        EXPECT_TRUE(now == before || now == after) << ::testing::PrintToString(now);
        if (k == kFrames) {
            EXPECT_EQ(now, after);
        }
    }
    ASSERT_TRUE(Prefs::Store().Open(dir.path));
}

} // namespace
} // namespace dr::test
