// Compression benchmark: packs the benchmark's record data (the members that
// make_bench_archive writes: EBCDIC customer records, EBCDIC text lines and,
// with the mix, a binary mix as every third member) with every method through
// pack_archive, member by member, and the same data as a file with gzip -6
// (zlib level 6 in this process, and the gzip program) and the zstd program
// at -3 and -19.
//
// The file form of the data, which the references compress and every ratio
// and speed is counted in: fixed records back to back, text lines each
// followed by the EBCDIC line end 0x25, binary records each behind a 4-byte
// record descriptor word (big-endian length + 4, two zero bytes).
//
// Columns: MiB/s of file bytes per second of processor time (best of the
// runs; for a method packed on several threads, "-jN", per second of
// elapsed time); ×gzip, that speed over zlib level 6's; ratio, file bytes over
// archive (or compressed) bytes; ÷gzip, that ratio over zlib level 6's; peak
// MB, what the packing added to the resident memory of a child process that
// does nothing else (encoders, block buffers, the archive image of one
// member), for the programs their own peak resident memory.
//
// usage: bench_pack [--mb N] [--member-mb N] [--mix 0|1|both] [--runs N]
//                   [--methods adc,ndc,cx8,cx7,vr8,dc8] [--kind KUNDEN|TEXT|MIX]
//                   [--verify] [--no-programs] [--threads "1 2"]
// --kind keeps only the members of one kind of data (by their names).
// --threads packs with each method once per number of threads given.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <string>
#include <vector>

#ifdef ZOLT_BENCH_ZLIB
#include <zlib.h>
#endif

#include "archive/read/read_interface.h"
#include "archive/write/archive_pack.h"
#include "sample_records.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Options {
    std::size_t mb = 24;
    std::size_t memberMb = 2;
    std::vector<int> mixes{0, 1};
    int runs = 1;
    std::vector<std::string> methods{"adc", "ndc", "dc8", "cx8", "cx7", "vr8"};
    bool verify = false;
    bool programs = true;
    std::string kind;  // only the members whose name holds it (KUNDEN, TEXT, MIX)
    std::vector<int> threads{1};
};

double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wall_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A field of /proc/self/status in KiB.
long status_kib(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// Sets the peak resident memory back to the current resident memory.
void reset_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct DataSet {
    int mix = 0;
    std::string kind;
    std::vector<archive::PackMember> members;
    Bytes file;
};

void append_file_form(const sample::BenchMember& m, bool binary, Bytes& file)
{
    for (const auto& r : m.records) {
        if (binary) {
            const std::size_t n = r.size() + 4;
            const std::uint8_t rdw[4] = {std::uint8_t(n >> 8), std::uint8_t(n), 0, 0};
            file.insert(file.end(), rdw, rdw + 4);
        }
        file.insert(file.end(), r.begin(), r.end());
        if (m.recordFormat == 0 && !binary)
            file.push_back(0x25);
    }
}

DataSet make_data(const Options& o, int mix)
{
    DataSet d;
    d.mix = mix;
    d.kind = o.kind;
    const std::size_t total = o.mb << 20;
    const std::size_t memberBytes = o.memberMb << 20;
    std::size_t done = 0;
    for (std::size_t index = 0; done < total; ++index) {
        sample::BenchMember b = sample::bench_member(index, std::min(memberBytes, total - done), mix != 0);
        std::size_t made = 0;
        for (const auto& r : b.records)
            made += r.size();
        if (made == 0)
            break;
        done += made;
        if (!o.kind.empty() && b.name.find("." + o.kind + ".") == std::string::npos)
            continue;
        append_file_form(b, b.name.find(".MIX.") != std::string::npos, d.file);
        d.members.push_back(sample::bench_pack_member(std::move(b)));
    }
    return d;
}

struct Result {
    double seconds = 0;       // processor time, best run
    std::uint64_t output = 0; // compressed bytes
    double peakMb = 0;
    int rc = 0;
    int verified = -1;        // 1 every record came back, 0 not, -1 not checked
};

// Reads an archive file through the read interface and compares its records.
bool read_back(const std::string& path, const std::vector<archive::PackMember>& members)
{
    ArchiveHandle* h = nullptr;
    if (archive_begin(&h, 0, path.c_str(), 0) != 0)
        return false;
    ArchiveFileAttributes attributes{0, 0, 0, 0, 0, 0, 0};
    char name[kMemberNameRoom + 1] = {};
    std::int32_t nameLength = kMemberNameRoom;
    ArchiveOpenInfo info{};
    bool ok = archive_open_file(h, &attributes, name, &nameLength) == 0 && archive_open(h, &info) == 0;
    std::size_t member = 0, record = 0;
    while (ok) {
        std::int32_t length = -1;
        unsigned char* data = nullptr;
        const std::int32_t rc = archive_get_record(h, &length, &data);
        if (rc == 0) {
            ok = member < members.size() && record < members[member].records.size() &&
                 members[member].records[record].size() == std::size_t(length) &&
                 std::equal(data, data + length, members[member].records[record].begin());
            ++record;
        } else if (rc == 6) {
            ArchiveTotals totals{};
            archive_end_member(h, &totals);
            ok = member < members.size() && record == members[member].records.size();
            ++member;
            record = 0;
        } else {
            ok = rc == 2 && member + 1 == members.size() && record == members[member].records.size();
            break;
        }
    }
    ArchiveCloseCounts counts{};
    archive_close(&h, &counts);
    return ok;
}

// One method in a child process: its peak memory is then its own.
Result pack_in_child(const Options& o, const DataSet& d, int method, int threads, const std::string& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {0, 0, 0, -1, -1};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Result r;
        archive::PackOptions po;
        po.method = method;
        po.charset = archive::kCharsetEbcdic;
        po.threads = threads;
        // Heap pages the parent freed would otherwise be reused unseen.
        malloc_trim(0);
        reset_peak();
        const long before = status_kib("VmRSS");
        for (int run = 0; run < o.runs && r.rc == 0; ++run) {
            std::uint64_t output = 0;
            // Several threads: what counts is the time it takes.
            const auto now = threads == 1 ? cpu_seconds : wall_seconds;
            const double start = now();
            for (const auto& m : d.members) {
                Bytes image;
                r.rc = archive::pack_archive(po, std::span(&m, 1), image);
                if (r.rc != 0)
                    break;
                output += image.size();
            }
            const double elapsed = now() - start;
            r.seconds = run == 0 ? elapsed : std::min(r.seconds, elapsed);
            r.output = output;
        }
        r.peakMb = static_cast<double>(status_kib("VmHWM") - before) / 1024.0;
        if (o.verify && r.rc == 0) {
            const std::string path = work + "/verify.zlt";
            std::FILE* f = std::fopen(path.c_str(), "wb");
            bool ok = f != nullptr;
            for (const auto& m : d.members) {
                Bytes image;
                ok = ok && archive::pack_archive(po, std::span(&m, 1), image) == 0 &&
                     std::fwrite(image.data(), 1, image.size(), f) == image.size();
            }
            ok = f != nullptr && std::fclose(f) == 0 && ok;
            r.verified = ok && read_back(path, d.members) ? 1 : 0;
            std::remove(path.c_str());
        }
        ssize_t written = write(fds[1], &r, sizeof r);
        _exit(written == sizeof r ? 0 : 1);
    }
    close(fds[1]);
    Result r{0, 0, 0, -1, -1};
    if (pid > 0) {
        if (read(fds[0], &r, sizeof r) != sizeof r)
            r.rc = -1;
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(fds[0]);
    return r;
}

#ifdef ZOLT_BENCH_ZLIB
// zlib level 6 with the gzip wrapper: what gzip -6 writes.
Result zlib_level6(const Options& o, const Bytes& file)
{
    Result r;
    Bytes out(compressBound(static_cast<uLong>(file.size())) + 64);
    for (int run = 0; run < o.runs; ++run) {
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        const double start = cpu_seconds();
        z.next_in = const_cast<Bytef*>(file.data());
        z.avail_in = static_cast<uInt>(file.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        const double elapsed = cpu_seconds() - start;
        r.output = z.total_out;
        deflateEnd(&z);
        r.seconds = run == 0 ? elapsed : std::min(r.seconds, elapsed);
    }
    r.peakMb = 0.27;  // deflate's state at level 6 (window, hash tables)
    return r;
}
#endif

// A compression program reading the file and writing to another file,
// measured by /usr/bin/time: a child forked from this process would count
// this process's memory as its own.
Result program(const Options& o, const std::vector<std::string>& argv, const std::string& input,
               const std::string& output, const std::string& timing)
{
    Result r;
    for (int run = 0; run < o.runs; ++run) {
        std::string command = "/usr/bin/time -f '%U %S %M' -o '" + timing + "'";
        for (const auto& a : argv)
            command += " " + a;
        command += " < '" + input + "' > '" + output + "'";
        if (std::system(command.c_str()) != 0) {
            r.rc = -1;
            return r;
        }
        double user = 0, system = 0;
        long kib = 0;
        std::ifstream in(timing);
        if (!(in >> user >> system >> kib)) {
            r.rc = -1;
            return r;
        }
        r.seconds = run == 0 ? user + system : std::min(r.seconds, user + system);
        r.peakMb = static_cast<double>(kib) / 1024.0;
        struct stat st{};
        if (stat(output.c_str(), &st) == 0)
            r.output = static_cast<std::uint64_t>(st.st_size);
    }
    std::remove(output.c_str());
    std::remove(timing.c_str());
    return r;
}

struct Row {
    std::string coder;
    Result result;
};

void print_rows(const DataSet& d, const std::vector<Row>& rows, const Result* gzip)
{
    const double mib = static_cast<double>(d.file.size()) / (1 << 20);
    std::printf("\nMIX=%d%s%s: %zu members, %.1f MiB as a file\n", d.mix, d.kind.empty() ? "" : ", ", d.kind.c_str(), d.members.size(), mib);
    std::printf("%-16s %9s %7s %7s %7s %8s %s\n", "coder", "MiB/s", "xgzip", "ratio", "/gzip", "peak MB", "");
    const double gzipSpeed = gzip ? mib / gzip->seconds : 0;
    const double gzipRatio = gzip ? static_cast<double>(d.file.size()) / static_cast<double>(gzip->output) : 0;
    for (const auto& row : rows) {
        const Result& r = row.result;
        if (r.rc != 0 || r.output == 0) {
            std::printf("%-16s failed (%d)\n", row.coder.c_str(), r.rc);
            continue;
        }
        const double speed = mib / r.seconds;
        const double ratio = static_cast<double>(d.file.size()) / static_cast<double>(r.output);
        std::printf("%-16s %9.1f %7.2f %7.3f %7.3f %8.1f %s\n", row.coder.c_str(), speed,
                    gzip ? speed / gzipSpeed : 0.0, ratio, gzip ? ratio / gzipRatio : 0.0, r.peakMb,
                    r.verified == 1 ? "read back" : r.verified == 0 ? "READ BACK FAILED" : "");
    }
    std::fflush(stdout);
}

Options parse(int argc, char** argv)
{
    Options o;
    auto list = [](const std::string& s) {
        std::vector<std::string> out;
        std::stringstream in(s);
        for (std::string item; std::getline(in, item, ',');)
            out.push_back(item);
        return out;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--verify") {
            o.verify = true;
        } else if (a == "--no-programs") {
            o.programs = false;
        } else if (value != nullptr && a == "--mb") {
            o.mb = std::strtoull(value, nullptr, 10), ++i;
        } else if (value != nullptr && a == "--member-mb") {
            o.memberMb = std::strtoull(value, nullptr, 10), ++i;
        } else if (value != nullptr && a == "--runs") {
            o.runs = std::max(1, std::atoi(value)), ++i;
        } else if (value != nullptr && a == "--methods") {
            o.methods = list(value), ++i;
        } else if (value != nullptr && a == "--threads") {
            o.threads.clear();
            std::stringstream in(value);
            for (int n = 0; in >> n;)
                o.threads.push_back(n);
            if (o.threads.empty())
                o.threads.push_back(1);
            ++i;
        } else if (value != nullptr && a == "--kind") {
            o.kind = value, ++i;
        } else if (value != nullptr && a == "--mix") {
            const std::string v = value;
            o.mixes = v == "both" ? std::vector<int>{0, 1} : std::vector<int>{std::atoi(value)};
            ++i;
        } else {
            std::fprintf(stderr,
                         "usage: bench_pack [--mb N] [--member-mb N] [--mix 0|1|both] [--runs N] "
                         "[--methods adc,ndc,cx8,cx7,vr8,dc8] [--kind KUNDEN|TEXT|MIX] [--verify] [--no-programs] "
                         "[--threads \"1 2\"]\n");
            std::exit(2);
        }
    }
    for (const auto& m : o.methods)
        if (sample::bench_method(m) < 0) {
            std::fprintf(stderr, "bench_pack: unknown method %s\n", m.c_str());
            std::exit(2);
        }
    if (o.mb == 0 || o.memberMb == 0)
        std::exit(2);
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    char dir[] = "/tmp/bench_pack.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string work = dir;
    for (int mix : o.mixes) {
        const DataSet d = make_data(o, mix);
        std::vector<Row> rows;
        Result gzip;
        bool haveGzip = false;
#ifdef ZOLT_BENCH_ZLIB
        gzip = zlib_level6(o, d.file);
        haveGzip = true;
        rows.push_back({"gzip -6 (zlib)", gzip});
#endif
        if (o.programs) {
            const std::string input = work + "/input.bin", output = work + "/output", timing = work + "/time";
            std::FILE* f = std::fopen(input.c_str(), "wb");
            if (f == nullptr || std::fwrite(d.file.data(), 1, d.file.size(), f) != d.file.size() || std::fclose(f)) {
                std::perror(input.c_str());
                return 1;
            }
            rows.push_back({"gzip -6", program(o, {"gzip", "-6", "-c"}, input, output, timing)});
            rows.push_back({"zstd -3", program(o, {"zstd", "-q", "-T1", "-3", "-c"}, input, output, timing)});
            rows.push_back({"zstd -19", program(o, {"zstd", "-q", "-T1", "-19", "-c"}, input, output, timing)});
            std::remove(input.c_str());
        }
        for (const auto& name : o.methods)
            for (int threads : o.threads)
                rows.push_back({threads == 1 ? name : name + " -j" + std::to_string(threads),
                                pack_in_child(o, d, sample::bench_method(name), threads, work)});
        print_rows(d, rows, haveGzip ? &gzip : nullptr);
    }
    rmdir(dir);
    return 0;
}
