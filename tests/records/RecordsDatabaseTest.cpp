// The factory's database against a real PostgreSQL server: the schema, the
// sender under the faults a factory network has, the station and the
// command line storing their units, a serial number seen before, and the
// history read from the database against the same units read from files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "records/FactoryQueries.h"
#include "records/RecordSender.h"
#include "records/Schema.h"
#include "run/RecordFile.h"
#include "sim/SimRadio.h"
#include "station/Station.h"
#include "tests/records/DatabaseHarness.h"
#include "tests/station/StationHarness.h"
#include "tests/support/CliRunner.h"
#include "tests/support/SflText.h"

namespace tarvel {
namespace {

using test::ControlServer;
using test::TestDatabase;

std::string UnitLine(const std::string& serial, bool passed, const std::string& station, const std::string& startedAt,
                     const std::string& id = NewRecordId()) {
  nlohmann::ordered_json line = {{"schema", 1},
                                 {"tool", {{"name", "tarvel"}, {"version", "1.10"}}},
                                 {"command", "write"},
                                 {"result", passed ? "success" : "failure"},
                                 {"exit_code", passed ? 0 : 7},
                                 {"message", passed ? "Succeeded in writing the flash." : "Failed in the flash writing."},
                                 {"started_at", startedAt},
                                 {"elapsed_ms", 2400},
                                 {"port", "/dev/ttyUSB0"},
                                 {"file", "/srv/fw/app-2.4.sfl"},
                                 {"file_sha256", "4c1f0000000000000000000000000000000000000000000000000000000000e9"},
                                 {"retries", passed ? 0 : 5},
                                 {"serial", serial},
                                 {"station", station},
                                 {"bed", "Bed 1"},
                                 {"host", "bench-7"},
                                 {"record_id", id}};
  if (station.empty()) line.erase("station");
  return line.dump();
}

void Append(RecordFile& file, const std::string& line) {
  std::string reason;
  ASSERT_TRUE(file.append(line, reason)) << reason;
}

// Polls `done` until it holds, or a minute has passed.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 600; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// Waits until the sender has nothing left, or the limit passes.
bool Drained(RecordSender& sender, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    const RecordSender::Status status = sender.status();
    if (status.waiting == 0 && !status.failing && status.passes > 0) return true;
    sender.nudge();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(DatabaseSchema, InitCheckAndUpgradeInOneTransaction) {
  TestDatabase fresh(false);
  const auto db = fresh.open();
  ASSERT_TRUE(db);
  std::string reason;
  EXPECT_EQ(SchemaVersion(*db, reason), 0);
  bool current = true;
  EXPECT_NE(SchemaVerdict(0, current).find("database init"), std::string::npos);
  EXPECT_FALSE(current);

  // An older schema: the first step alone, as an earlier Tarvel left it.
  int from = -1;
  ASSERT_TRUE(UpgradeSchema(*db, from, reason, 1)) << reason;
  EXPECT_EQ(from, 0);
  EXPECT_EQ(SchemaVersion(*db, reason), 1);
  EXPECT_EQ(fresh.number("SELECT count(*) FROM pg_indexes WHERE indexname = 'tarvel_units_serial'"), 0);
  ASSERT_TRUE(UpgradeSchema(*db, from, reason)) << reason;
  EXPECT_EQ(from, 1);
  EXPECT_EQ(SchemaVersion(*db, reason), kSchemaVersion);
  EXPECT_EQ(fresh.number("SELECT count(*) FROM pg_indexes WHERE indexname IN "
                         "('tarvel_units_serial', 'tarvel_units_started_at')"),
            2);
  // Again: nothing to do, nothing broken.
  ASSERT_TRUE(UpgradeSchema(*db, from, reason)) << reason;
  EXPECT_EQ(from, kSchemaVersion);

  // A schema of a newer Tarvel is left alone.
  ASSERT_TRUE(db->run("INSERT INTO tarvel_schema (version) VALUES (99)").ok);
  EXPECT_FALSE(UpgradeSchema(*db, from, reason));
  EXPECT_NE(reason.find("newer"), std::string::npos) << reason;
  EXPECT_EQ(SchemaVersion(*db, reason), 99);
}

TEST(DatabaseConnectionString, APasswordIsRefusedAndNeverRepeated) {
  struct Case {
    const char* given;
    bool accepted;
  };
  const Case cases[] = {
      {"host=/run/postgresql dbname=factory password=hunter2", false},
      {"postgresql://quality:hunter2@db.factory/records", false},
      {"postgres://quality:hunter2@db.factory/records?sslmode=require", false},
      {"dbname=factory passwrd=hunter2", false},  // libpq does not know the key
      {"postgresql://quality@db.factory/records?sslmode=verify-full", true},
      {"host=db.factory dbname=records sslmode=require", true},
      {"factory-records", true},  // a service of the service file
  };
  for (const Case& c : cases) {
    std::string reason;
    const std::optional<std::string> connection = ConnectionString(c.given, reason);
    EXPECT_EQ(connection.has_value(), c.accepted) << c.given << ": " << reason;
    EXPECT_EQ(reason.find("hunter2"), std::string::npos) << reason;
    if (std::string(c.given).find(":hunter2") != std::string::npos || std::string(c.given).find("password=") != std::string::npos) {
      EXPECT_NE(reason.find("password file"), std::string::npos) << reason;
    }
  }
  std::string reason;
  EXPECT_EQ(ConnectionString("factory-records", reason), "service=factory-records");

  // A station file with one does not open.
  test::SimBench bench(std::vector<bool>{false});
  const std::string path = bench.dir.write(
      "line.ini", "[Station]\nFirmware=fw.sfl\nDatabase=postgresql://q:hunter2@db/x\n[Beds]\n" + bench.beds);
  StationConfig config;
  CheckedSflFile firmware;
  TransferFacts facts;
  const std::optional<std::string> problem = ReadStationFile(path, config, firmware, facts);
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("line 3"), std::string::npos) << *problem;
  EXPECT_NE(problem->find("password file"), std::string::npos) << *problem;
  EXPECT_EQ(problem->find("hunter2"), std::string::npos) << *problem;
}

// The faults of a factory's network, each against a sender with three lines
// to store: what the sender says while it lasts, and that the queue drains,
// each line stored exactly once, once it is over.
struct Fault {
  const char* name;
  bool init = true;                                  // the schema made
  std::function<void(TestDatabase&, test::TempDir&, std::string&)> before;  // may change the connection
  std::function<void(TestDatabase&, test::TempDir&)> after;
  bool storedAtOnce;
  const char* reasonHas;  // in the reason while it lasts
  int refused;            // lines set aside for good
};

TEST(DatabaseFaults, NothingIsLostNothingStoredTwice) {
  const test::ServerRestorer restorer;
  const auto passwordFile = [](test::TempDir& dir, const std::string& password) {
    const std::string path = dir.write("pgpass", "*:*:*:tarvel_pw:" + password + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ::setenv("PGPASSFILE", path.c_str(), 1);
  };
  const Fault faults[] = {
      {"server up", true, nullptr, nullptr, true, "", 0},
      {"server stopped", true, [](TestDatabase&, test::TempDir&, std::string&) { ControlServer("halt"); },
       [](TestDatabase&, test::TempDir&) { ControlServer("start-again"); }, false, "", 0},
      {"server paused with SIGSTOP", true, [](TestDatabase&, test::TempDir&, std::string&) { ControlServer("pause"); },
       [](TestDatabase&, test::TempDir&) { ControlServer("resume"); }, false, "did not answer", 0},
      {"a line refused for good", true, nullptr, nullptr, true, "", 1},
      {"password refused", true,
       [&](TestDatabase& db, test::TempDir& dir, std::string& connection) {
         const auto admin = db.open();
         ASSERT_TRUE(admin->run("GRANT ALL ON tarvel_units, tarvel_schema TO tarvel_pw").ok);
         ASSERT_TRUE(admin->run("GRANT ALL ON SEQUENCE tarvel_units_seq_seq TO tarvel_pw").ok);
         passwordFile(dir, "wrong");
         connection += " user=tarvel_pw";
       },
       [&](TestDatabase&, test::TempDir& dir) { passwordFile(dir, "right"); }, false, "password authentication failed",
       0},
      {"no schema yet", false, nullptr,
       [](TestDatabase& db, test::TempDir&) {
         const auto admin = db.open();
         int from = 0;
         std::string reason;
         ASSERT_TRUE(UpgradeSchema(*admin, from, reason)) << reason;
       },
       false, "database init", 0},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    TestDatabase db(fault.init);
    test::TempDir dir;
    const std::string record = (dir.path() / "line.jsonl").string();
    RecordFile file;
    std::string reason;
    ASSERT_TRUE(file.open(record, reason)) << reason;
    std::string connection = db.connection;
    if (fault.before) fault.before(db, dir, connection);
    {
      RecordSender sender(record, connection, {}, std::chrono::milliseconds(200));
      Append(file, UnitLine("SN-1", true, "line.ini", "2026-12-08T09:14:00.000Z"));
      Append(file, fault.refused > 0 ? UnitLine("SN-2", true, "line.ini", "not a time")
                                     : UnitLine("SN-2", false, "line.ini", "2026-12-08T09:15:00.000Z"));
      Append(file, UnitLine("SN-3", true, "line.ini", "2026-12-08T09:16:00.000Z"));
      sender.nudge();
      EXPECT_EQ(sender.waitSent(file.appendedUpTo(), std::chrono::seconds(20)), fault.storedAtOnce);
      if (!fault.storedAtOnce) {
        // A sender known to fail answers at once, from its last pass: the
        // next pass counts all three.
        EXPECT_TRUE(Eventually([&] {
          sender.nudge();
          return sender.status().waiting == 3u;
        })) << sender.status().waiting;
        const RecordSender::Status during = sender.status();
        EXPECT_TRUE(during.failing);
        EXPECT_NE(during.reason.find(fault.reasonHas), std::string::npos) << during.reason;
      }
      if (fault.after) fault.after(db, dir);
      ASSERT_TRUE(Drained(sender)) << sender.status().reason;
      EXPECT_EQ(sender.status().setAside, fault.refused);
    }
    ::unsetenv("PGPASSFILE");
    const int stored = 3 - fault.refused;
    EXPECT_EQ(db.number("SELECT count(*) FROM tarvel_units"), stored);
    // The lines in the database are the file's, in its order.
    EXPECT_EQ(db.number("SELECT count(*) FROM tarvel_units WHERE serial = 'SN-3' AND "
                        "seq = (SELECT max(seq) FROM tarvel_units)"),
              1);
    if (fault.refused > 0) {
      const std::string aside = test::Slurp(RefusedPath(record));
      EXPECT_NE(aside.find("not a time"), std::string::npos) << aside;
      EXPECT_NE(aside.find("\"reason\""), std::string::npos) << aside;
    }
    // The progress file lost (a crash before it was kept): everything goes
    // again, and the database still holds each line once.
    std::filesystem::remove(SentPath(record));
    const auto again = db.open();
    ASSERT_TRUE(again);
    const SendReport report = SendPending(*again, record);
    EXPECT_TRUE(report.complete) << report.reason;
    EXPECT_EQ(db.number("SELECT count(*) FROM tarvel_units"), stored);
  }
}

TEST(DatabaseSender, ResumesAfterItsMarkAndWaitsForALineBeingWritten) {
  TestDatabase db;
  test::TempDir dir;
  const std::string record = (dir.path() / "r.jsonl").string();
  // A line without an id (written before lines had one), one with, and one
  // still being written.
  const std::string old = R"({"command":"write","result":"success","serial":"OLD-1","started_at":"2025-01-01T00:00:00.000Z"})";
  const std::string second = UnitLine("SN-2", true, "", "2026-01-01T00:00:00.000Z");
  dir.write("r.jsonl", old + "\n" + second + "\n" + R"({"command":"wri)");
  const auto conn = db.open();
  ASSERT_TRUE(conn);
  SendReport report = SendPending(*conn, record);
  EXPECT_EQ(report.stored, 2);
  EXPECT_EQ(report.waiting, 0u);
  EXPECT_EQ(report.sentUpTo, old.size() + 1 + second.size() + 1);
  // Sent again: nothing new goes, and the old line keeps its made-up id.
  report = SendPending(*conn, record);
  EXPECT_EQ(report.stored, 0);
  EXPECT_EQ(db.number("SELECT count(*) FROM tarvel_units"), 2);
  EXPECT_EQ(RecordIdOf(old, {}), RecordIdOf(old, {}));
  EXPECT_EQ(db.number("SELECT count(*) FROM tarvel_units WHERE record_id = '" + RecordIdOf(old, {}) + "'"), 1);
  // The line is finished: it goes now.
  std::ofstream(record, std::ios::app) << R"(te","result":"failure","serial":"SN-3","started_at":"2026-01-02T00:00:00.000Z"})"
                                       << "\n";
  report = SendPending(*conn, record);
  EXPECT_EQ(report.stored, 1);
  EXPECT_EQ(db.number("SELECT count(*) FROM tarvel_units"), 3);
  EXPECT_EQ(db.number("SELECT count(*) FROM tarvel_units WHERE serial = 'SN-3' AND failure_kind IS NULL"), 1);
}

// A station of four beds stores every unit; with the database stopped in
// the middle of a round, the beds end all the same, the header says what
// waits, and the queue drains once the database is back.
TEST(DatabaseStation, ARoundIsStoredAndSurvivesTheDatabaseStopping) {
  const test::ServerRestorer restorer;
  TestDatabase db;
  test::SimBench bench(std::vector<bool>{false, false, false, false});
  test::SimBench::Setup setup = bench.station("line.ini", "Database=" + db.connection + "\n");
  test::FakeStationView view;
  Station station(setup.config, std::move(setup.firmware), setup.facts, view);

  ASSERT_FALSE(station.startRound({"SN-A1", "SN-A2", "SN-A3", "SN-A4"}, false));
  ASSERT_TRUE(view.runUntil([&] { return view.roundsEnded == 1; }));
  ASSERT_TRUE(Eventually([&] { return db.number("SELECT count(*) FROM tarvel_units") == 4; }));

  // The database goes away while the next round runs.
  ASSERT_FALSE(station.startRound({"SN-B1", "SN-B2", "SN-B3", "SN-B4"}, false));
  ControlServer("halt");
  ASSERT_TRUE(view.runUntil([&] { return view.roundsEnded == 2; }));
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(station.bed(i).state, BedState::Passed) << i;
  ASSERT_TRUE(view.runUntil([&] { return station.databaseLine().find("4 waiting") != std::string::npos; }))
      << station.databaseLine();
  EXPECT_EQ(test::Slurp(setup.config.record).find("SN-B4") != std::string::npos, true);

  ControlServer("start-again");
  ASSERT_TRUE(view.runUntil([&] { return station.databaseLine().empty(); })) << station.databaseLine();
  EXPECT_EQ(db.number("SELECT count(*) FROM tarvel_units"), 8);
  EXPECT_EQ(db.number("SELECT count(DISTINCT record_id) FROM tarvel_units WHERE station = 'line.ini'"), 8);
  EXPECT_EQ(db.number("SELECT count(*) FROM tarvel_units WHERE serial = 'SN-B3' AND bed = 'Bed 3' AND result = 'success'"),
            1);
}

class DatabaseCli : public ::testing::Test {
 protected:
  test::CliRun cli(const std::string& args, const std::string& environment = {}) {
    return test::RunCommand(dir, environment + std::string(TARVEL_CLI) + " " + args);
  }
  std::string quoted(const std::string& text) { return "'" + text + "'"; }
  test::TempDir dir;
};

TEST_F(DatabaseCli, ASerialThatPassedElsewhereIsRefusedUnlessRewritten) {
  const test::ServerRestorer restorer;
  TestDatabase db(false);
  const std::string fw = dir.write("fw.sfl", test::ConventionalSfl(0, 4));
  const std::string port = (dir.path() / "radio").string();
  sim::Options options;
  options.linkPath = port;
  std::string error;
  const auto radio = sim::Radio::Start(options, &error);
  ASSERT_TRUE(radio) << error;
  const std::string database = " --database " + quoted(db.connection);

  test::CliRun run = cli("database check " + quoted(db.connection) + " --json");
  EXPECT_EQ(run.exitCode, 11) << run.err;
  run = cli("database init " + quoted(db.connection));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  run = cli("database check " + quoted(db.connection));
  EXPECT_EQ(run.exitCode, 0) << run.err;

  const std::string record = (dir.path() / "r.jsonl").string();
  const std::string write = "write " + fw + " -p " + port + " --record " + record + " --json" + database;
  run = cli(write + " --serial SN-0412");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  nlohmann::json object = nlohmann::json::parse(run.out);
  EXPECT_EQ(object["database"], "stored");
  EXPECT_EQ(object["serial_check"], "new");
  EXPECT_EQ(object["record_id"].get<std::string>().size(), 36u);

  run = cli(write + " --serial SN-0412");
  EXPECT_EQ(run.exitCode, 12);
  EXPECT_NE(run.err.find("SN-0412 passed at "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--rewrite"), std::string::npos) << run.err;
  run = cli(write + " --serial SN-0412 --rewrite");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out)["serial_check"], "passed_before");

  // The database paused: the check is skipped and said, the radio written,
  // its line queued; the next run with the database sends it.
  ControlServer("pause");
  run = cli(write + " --serial SN-0413");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  object = nlohmann::json::parse(run.out);
  EXPECT_EQ(object["serial_check"], "skipped");
  EXPECT_EQ(object["database"], "queued");
  EXPECT_NE(object["database_reason"].get<std::string>().find("did not answer"), std::string::npos);
  EXPECT_NE(run.err.find("waits for the database"), std::string::npos) << run.err;
  ControlServer("resume");
  run = cli("records send --record " + record + database);
  EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
  // Four lines: passed, refused, rewritten, offline.
  EXPECT_EQ(db.number("SELECT count(*) FROM tarvel_units"), 4);
  EXPECT_EQ(db.number("SELECT count(*) FROM tarvel_units WHERE serial = 'SN-0413' AND line->>'serial_check' = 'skipped'"),
            1);

  // No record file: the database is never the first write.
  run = cli("write " + fw + " -p " + port + database);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("record file"), std::string::npos) << run.err;
}

TEST_F(DatabaseCli, HistoryFromTheDatabaseIsTheHistoryOfTheFiles) {
  TestDatabase db;
  // Two stations and a command line over three days; SN-2 failed, then
  // passed: not a first pass.
  const std::string lines[] = {
      UnitLine("SN-1", true, "line-1.ini", "2026-12-06T08:00:00.000Z"),
      UnitLine("SN-2", false, "line-1.ini", "2026-12-06T08:01:00.000Z"),
      UnitLine("SN-2", true, "line-2.ini", "2026-12-07T10:00:00.000Z"),
      UnitLine("SN-3", true, "", "2026-12-07T10:00:00.000Z"),
      UnitLine("SN-4", false, "line-2.ini", "2026-12-08T11:30:00.000Z"),
      UnitLine("SN,5 \"quoted\"", true, "line-2.ini", "2026-12-08T11:31:00.000Z"),
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const std::string record = dir.write("r.jsonl", text);
  test::CliRun run = cli("records send --record " + record + " --database " + quoted(db.connection));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;

  const char* queries[] = {
      "--csv",
      "--json",
      "--stats --json",
      "--stats",
      "--serial SN-2 --csv",
      "--result failed --json",
      "--station line-2.ini --since 2026-12-07T10:00 --csv",
      "--since 2026-12-08 --stats --json",
  };
  for (const char* query : queries) {
    SCOPED_TRACE(query);
    const test::CliRun files = cli("history --record " + record + " " + query);
    const test::CliRun database = cli(std::string("history --database ") + quoted(db.connection) + " " + query);
    ASSERT_EQ(files.exitCode, 0) << files.err;
    ASSERT_EQ(database.exitCode, 0) << database.err;
    if (std::string(query).find("--json") != std::string::npos) {
      nlohmann::json a = nlohmann::json::parse(files.out);
      nlohmann::json b = nlohmann::json::parse(database.out);
      for (const char* key : {"records", "stats"}) EXPECT_EQ(a[key], b[key]) << key;
    } else {
      EXPECT_EQ(files.out, database.out);
    }
  }
  // What the command line names wins over the environment, either way.
  const test::CliRun named = cli("history --record " + record + " --csv", "TARVEL_DATABASE=nowhere-service ");
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(named.out, cli("history --record " + record + " --csv").out);
  const test::CliRun fromDatabase =
      cli("history --database " + quoted(db.connection) + " --csv", "TARVEL_RECORD=/nonexistent.jsonl ");
  EXPECT_EQ(fromDatabase.exitCode, 0) << fromDatabase.err;
  // The serial number's history: both its units, oldest first.
  run = cli("history --database " + quoted(db.connection) + " --serial SN-2 --json");
  const nlohmann::json object = nlohmann::json::parse(run.out);
  ASSERT_EQ(object["records"].size(), 2u);
  EXPECT_EQ(object["records"][0]["result"], "failure");
  EXPECT_EQ(object["records"][1]["station"], "line-2.ini");
}

}  // namespace
}  // namespace tarvel
