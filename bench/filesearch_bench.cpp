// SPDX-License-Identifier: MIT
// SysFileSearch in-process, with a variable pool that only counts, side by side
// with `LC_ALL=C grep -c -F` on the same file; before that, a check that the
// chunk search and the plain line-by-line search give identical results on
// files made to trip the chunk search, and on the benchmark text itself.
//
// Usage: filesearch_bench TEXTFILE [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "filesys/filesearch.h"
#include "frame/contract.h"

extern "C" RexxFunctionHandler SYSFILESEARCH;

// ---- a variable pool that counts assignments and keeps STEM.0 ----
namespace {
// Grows by one with each pool request and is not reset between calls, so the figure printed at the
// end includes the warm-up calls.
unsigned long poolAssignments = 0;
// Holds the value of the newest request. TimeSearch reads it as STEM.0, which holds only while the
// search assigns its count last.
std::string lastValue;
}  // namespace

extern "C" {
ULONG RexxRegisterFunctionDll(const char*, const char*, const char*) { return 0; }
ULONG RexxDeregisterFunction(const char*) { return 0; }
ULONG RexxVariablePool(SHVBLOCK* request) {
    poolAssignments += 1;
    // The value is copied by its length and not as a C string, so NUL bytes in it are kept.
    lastValue.assign(request->shvvalue.strptr, request->shvvalue.strlength);
    return 0;
}
}

namespace {

// One matching line. The defaulted comparison covers both members, so equal text under a different
// line number is still a difference.
struct Found {
    std::uint64_t number;
    std::string text;
    bool operator==(const Found&) const = default;
};

// The callback given to both searches; context is the vector that receives the lines. The text is
// copied by length, so the results can be compared after the reader is closed and NULs count in
// the comparison.
bool Collect(void* context, std::uint64_t number, const char* text, std::size_t length) {
    static_cast<std::vector<Found>*>(context)->push_back({number, std::string(text, length)});
    return true;
}

// Both searches over one file; false (and a message) when they differ.
bool SameResults(const std::string& file, const std::string& target, bool exactCase, bool numberLines) {
    SearchTarget t;
    // One prepared target serves both searches, so a difference can only come from the way they go
    // through the file.
    PrepareSearchTarget(t, target.data(), target.size(), exactCase);
    std::vector<Found> plain, chunked;
    LineReader reader;
    if (!OpenLineReader(file.c_str(), reader)) return true;  // both give "3"
    SearchLines(reader, t, Collect, &plain);
    CloseLineReader(reader);
    // The file is opened anew so that the second search also starts at its first byte. It could be
    // opened a moment ago, so a failure here counts as a difference.
    if (!OpenLineReader(file.c_str(), reader)) return false;
    SearchChunks(reader, t, numberLines, Collect, &chunked);
    CloseLineReader(reader);
    // SearchLines has no switch for numbers, while the chunk search is expected to report 0 when
    // none are asked for. The plain numbers are cleared to match.
    if (!numberLines)
        for (Found& f : plain) f.number = 0;
    if (plain == chunked) return true;
    std::fprintf(stderr, "DIFFER: %s target [%s] %s%s: %zu plain, %zu chunked\n", file.c_str(), target.c_str(),
                 exactCase ? "C" : "", numberLines ? "N" : "", plain.size(), chunked.size());
    // The loop runs to the longer list. With 5 plain and 4 chunked results that agree so far,
    // index 4 is reported, with 0/0 for the side that has no such entry.
    for (std::size_t i = 0; i < std::max(plain.size(), chunked.size()); ++i) {
        const bool same = i < plain.size() && i < chunked.size() && plain[i] == chunked[i];
        if (same) continue;
        std::fprintf(stderr, "  first difference at %zu: %llu/%zu vs %llu/%zu\n", i,
                     i < plain.size() ? (unsigned long long)plain[i].number : 0ULL,
                     i < plain.size() ? plain[i].text.size() : 0,
                     i < chunked.size() ? (unsigned long long)chunked[i].number : 0ULL,
                     i < chunked.size() ? chunked[i].text.size() : 0);
        break;
    }
    return false;
}

void Write(const std::string& path, const std::string& bytes) {
    // Binary mode and a counted write put CR, LF, NUL and 0x1A into the file exactly as they were
    // built.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Files made to trip a search over whole chunks.
std::vector<std::string> TrickyFiles(const std::string& dir) {
    std::vector<std::string> files;
    auto add = [&](const std::string& name, const std::string& bytes) {
        files.push_back(dir + "/" + name);
        Write(files.back(), bytes);
    };
    const std::string word = "NeedleWord";
    // The target at every column around 255, in lines of 240 to 270 bytes.
    {
        std::string s;
        // The word is 10 bytes long, so a line appears only where at + 10 fits. The first is 245
        // bytes long with the word at offset 235; at length 270 the offsets run from 235 to 260.
        for (int length = 240; length <= 270; ++length)
            for (int at = 235; at + 10 <= length; ++at)
                s += std::string(at, 'x') + word + std::string(length - at - 10, 'y') + "\r\n";
        add("column255.txt", s);
    }
    // NULs before, inside the first 255 and after a match.
    {
        std::string s;
        // The run of b shrinks as the run of a grows, so up to nul = 20 the target stays at offset
        // 21 (nul + 1 + 20 - nul) while the NUL moves towards it. After that the target starts
        // right behind the NUL. The second line has its NUL after the match and ends in a lone CR.
        for (int nul = 0; nul < 40; ++nul)
            s += std::string(nul, 'a') + '\0' + std::string(20 - std::min(nul, 20), 'b') + "needleword tail\n" +
                 "head needleword" + std::string(nul, 'c') + '\0' + "after\r";
        add("nuls.txt", s);
    }
    // A CR LF pair, a lone CR, a lone LF and LF CR split at every chunk boundary
    // of a 3-chunk file, with the target right before and after the boundary.
    for (const char* end : {"\r\n", "\r", "\n", "\n\r"}) {
        for (int shift = -12; shift <= 2; ++shift) {
            std::string s;
            while (s.size() < 3 * LineReaderChunk) {
                // The next multiple of the chunk size beyond what is built so far. The short lines
                // lead up to it, and the modulo keeps every filler below 180 bytes, whatever the
                // distance.
                const std::size_t boundary = (s.size() / LineReaderChunk + 1) * LineReaderChunk;
                const std::size_t fill = boundary - s.size() + shift - word.size() - 1;
                s += std::string(fill % 180, 'z') + " " + word + end;
                // Short lines go on while more than 300 bytes are left. Then a run of q is padded
                // to end at boundary + shift, and the line end follows. With shift -1 and CR LF,
                // the CR is the last byte of one chunk and the LF the first of the next.
                if (s.size() + 300 < boundary) continue;
                s += std::string(static_cast<std::size_t>(std::max<long>(0, long(boundary) + shift - long(s.size()))),
                                 'q');
                s += end;
                s += word + " after\r\n";
            }
            // The name holds the length of the line end, its first byte and the shift moved up by
            // 12 to avoid a minus sign: CR LF at shift -12 gives split2cr0.txt. The four line ends
            // get different names, so no file overwrites another.
            add("split" + std::to_string(std::strlen(end)) + (end[0] == '\n' ? "lf" : "cr") +
                    std::to_string(shift + 12) + ".txt",
                s);
        }
    }
    // 0x1A in the middle of the second chunk; a target after it is not read.
    {
        std::string s;
        while (s.size() < LineReaderChunk + 30000) s += "some text NeedleWord here\r\n";
        // The space after \x1A also ends the escape; a hexadecimal digit there would be read as
        // part of it.
        s += "cut here \x1A NeedleWord gone\r\nNeedleWord gone too\r\n";
        add("eof1a.txt", s);
    }
    // Lines longer than 255, and one longer than a chunk, with the target after
    // column 255 and across the chunk boundary within its first 255 bytes.
    {
        std::string s = std::string(65500, 'w') + "\n";
        // 30 + 222 bytes come first, so the word starts at offset 252 and only its first three
        // bytes lie within the first 255.
        s += std::string(30, 'v') + std::string(255 - 30 - 3, 'k') + "Needle" + "Word\r\n";
        s += std::string(300, 'p') + word + "\r\n";
        s += std::string(200000, 'L') + word + "\r\n";
        // The filler brings the size to 4 bytes short of a multiple of 65536, so "Need" lies
        // before that point and "leWord" after it.
        s += std::string(65536 * 2 - s.size() % 65536 - 4, 'm') + "NeedleWord\n";
        add("long.txt", s);
    }
    // A random mix of everything above, several seeds.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        // The seeds are fixed, so a difference found by one run can be met again by the next run
        // of the same program.
        std::mt19937 rng(seed);
        const char* pieces[] = {"needleword", "NEEDLEWORD", "NeedleWord", "Needle", "Word",     "\r",        "\n",
                                "\r\n",       "\n\r",       "\t",         " ",      "abc def ", "\xe9t\xe9", "\x1A"};
        std::string s;
        while (s.size() < 4 * LineReaderChunk + 777) {
            const unsigned pick = rng() % 40;
            // The first 13 pieces are picked by index. A pick of 13 adds 0x1A only with seeds 3
            // and 6; with the other seeds it falls through to the run of random letters, so that
            // those files are not cut short by an end-of-file mark.
            if (pick < 13) s += pieces[pick];
            else if (pick == 13 && seed % 3 == 0) s += '\x1A';
            else if (pick == 14) s += '\0';
            else if (pick == 15) s += std::string(rng() % 400, 'r');
            else s += std::string(rng() % 30, char('a' + rng() % 26));
        }
        add("random" + std::to_string(seed) + ".txt", s);
    }
    return files;
}

// Runs 38 comparisons on one file: nine targets in both case modes, with and without numbers, and
// two more. The call stands before "&& ok", so that the rest still run, and print their messages,
// after one has failed.
bool CheckFile(const std::string& file) {
    bool ok = true;
    for (const char* target :
         {"NeedleWord", "needleword", "e", "Needle", "Word", " ", "r r", "x\xe9", "NEEDLEWORDNEEDLEWORD"})
        for (bool exactCase : {false, true})
            for (bool numberLines : {false, true}) ok = SameResults(file, target, exactCase, numberLines) && ok;
    // The length is given because the target has a NUL inside; without it the string would end
    // after "Needle".
    ok = SameResults(file, std::string("Needle\0ord", 10), false, true) && ok;
    // 256 bytes is one more than the 255 that the files above are built around. The random files
    // hold runs of r up to 399 bytes long.
    ok = SameResults(file, std::string(256, 'r'), false, true) && ok;
    return ok;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Sorts a copy, so the caller's order stays. The vector must not be empty. With an even number of
// times the upper of the middle two is taken: the third of four.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One SysFileSearch call: seconds, and STEM.0 in `count`.
double TimeSearch(const std::string& file, const char* target, const char* options, std::string& count) {
    // Each argument is a length and a pointer into the caller's strings, which outlive the call.
    // The casts are there only because RXSTRING holds a pointer to non-const.
    std::vector<RXSTRING> argv = {{std::strlen(target), const_cast<char*>(target)},
                                  {file.size(), const_cast<char*>(file.c_str())},
                                  {2, const_cast<char*>("s.")},
                                  {std::strlen(options), const_cast<char*>(options)}};
    char buffer[256];
    RXSTRING result{sizeof buffer, buffer};
    const auto start = std::chrono::steady_clock::now();
    // Without options the count of arguments is 3, so the fourth is left out and not passed as an
    // empty string.
    SYSFILESEARCH("SYSFILESEARCH", options[0] ? 4 : 3, argv.data(), "", &result);
    const double s = Seconds(start);
    count = lastValue;
    return s;
}

double TimeGrep(const std::string& file, const char* flags, const char* target, std::string& count) {
    // The flags are not quoted, so that the shell splits "-c -i -F" into separate options; the
    // file name is quoted to stay one word.
    const std::string command = std::string("LC_ALL=C grep ") + flags + " " + target + " '" + file + "'";
    const auto start = std::chrono::steady_clock::now();
    FILE* p = popen(command.c_str(), "r");
    char line[64] = {0};
    if (p == nullptr || std::fgets(line, sizeof line, p) == nullptr) line[0] = 0;
    // pclose waits for the command to end, so the time covers starting the shell and grep as well
    // as the search.
    if (p != nullptr) pclose(p);
    const double s = Seconds(start);
    // With no output the count stays empty and matches no number, so the case is reported as
    // missed. The newline is cut off because the count is compared as text with STEM.0.
    count = line;
    while (!count.empty() && count.back() == '\n') count.pop_back();
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: filesearch_bench TEXTFILE [RUNS]\n");
        return 2;
    }
    const std::string text = argv[1];
    // At least one run is made, since Median needs an element.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    char dir[] = "/tmp/filesearch-check.XXXXXX";
    if (mkdtemp(dir) == nullptr) return 2;
    bool same = true;
    for (const std::string& file : TrickyFiles(dir)) {
        same = CheckFile(file) && same;
        std::remove(file.c_str());
    }
    // rmdir removes only an empty directory, so each tricky file has to be deleted in the loop
    // above first.
    rmdir(dir);
    std::printf("identical results on the tricky files: %s\n", same ? "yes" : "NO");
    bool sameBig = true;
    for (const char* target : {"NeedleWord", "needleword"})
        for (bool numberLines : {false, true})
            sameBig = SameResults(text, target, target[0] == 'N', numberLines) && sameBig;
    std::printf("identical results on %s: %s\n", text.c_str(), sameBig ? "yes" : "NO");
    {
        // For scale: the plain line-by-line search, once.
        SearchTarget t;
        PrepareSearchTarget(t, "needleword", 10, false);
        std::vector<Found> found;
        LineReader reader;
        const auto start = std::chrono::steady_clock::now();
        if (OpenLineReader(text.c_str(), reader)) {
            SearchLines(reader, t, Collect, &found);
            CloseLineReader(reader);
        }
        std::printf("plain line-by-line search, folded case: %.3f s\n", Seconds(start));
    }

    struct Case {
        const char* name;
        const char* target;
        const char* options;
        const char* grepFlags;
        const char* grepTarget;
        // The highest ratio of the search's median time to grep's that still passes.
        double goal;
    };
    const Case cases[] = {
        {"C (exact case)", "NeedleWord", "C", "-c -F", "NeedleWord", 2.0},
        {"folded case", "needleword", "", "-c -i -F", "needleword", 2.0},
        {"N (numbers)", "NeedleWord", "N", "-c -F", "NeedleWord", 2.5},
    };
    // Starts from the comparisons above, so a difference in results makes the exit status 1 even
    // when every speed goal is met.
    bool met = same && sameBig;
    std::printf("\n%-16s %10s %10s %7s %5s  %s\n", "case", "search s", "grep s", "ratio", "goal", "matches");
    for (const Case& c : cases) {
        std::vector<double> ours, theirs;
        std::string count, grepCount;
        TimeSearch(text, c.target, c.options, count);  // warm the cache
        TimeGrep(text, c.grepFlags, c.grepTarget, grepCount);
        // The two programs take turns, so that a change in the machine's load falls on both.
        for (int i = 0; i < runs; ++i) {
            ours.push_back(TimeSearch(text, c.target, c.options, count));
            theirs.push_back(TimeGrep(text, c.grepFlags, c.grepTarget, grepCount));
        }
        const double ratio = Median(ours) / Median(theirs);
        // Speed alone does not pass: 0.030 s against 0.020 s gives 1.5, within a goal of 2.0, but
        // the match counts must agree too.
        const bool ok = ratio <= c.goal && count == grepCount;
        met = met && ok;
        std::printf("%-16s %10.3f %10.3f %7.2f %5.1f  %s/%s %s\n", c.name, Median(ours), Median(theirs), ratio, c.goal,
                    count.c_str(), grepCount.c_str(), ok ? "ok" : "MISSED");
    }
    std::printf("(medians of %d runs, warm cache; %lu pool assignments)\n", runs, poolAssignments);
    return met ? 0 : 1;
}
