// tools/install-presets.sh, as `make install` and `make uninstall` run it on the generated bank:
// the bank arrives whole, and a user's own presets in the same folders are never replaced or
// removed, not even one that has the name of a bank preset or was saved over one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void spit(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

struct ScriptRun {
    int status;
    std::string out;
};

ScriptRun script(const std::string& args) {
    const std::string cmd = "bash '" KELVRA_SOURCE_DIR "/tools/install-presets.sh' " + args + " 2>&1";
    ScriptRun r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.out += buf;
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Every file below `dir`, relative to it.
std::set<std::string> tree(const fs::path& dir) {
    std::set<std::string> files;
    if (!fs::exists(dir)) return files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        files.insert(fs::relative(e.path(), dir).string() + (e.is_directory() ? "/" : ""));
    return files;
}

TEST(InstallPresets, InstallsTheBankAndRemovesOnlyItsOwnFiles) {
    char tmpl[] = "/tmp/install-presets-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl, bank = TAVREL_PRESETS, dest = root / "presets" / "Orvalle";
    std::vector<std::string> ours;
    {
        std::ifstream list(bank / "files.txt");
        for (std::string line; std::getline(list, line);) ours.push_back(line);
    }
    ASSERT_GE(ours.size(), 2u);
    const std::string d = "'" + dest.string() + "'", b = "'" + bank.string() + "'";

    // The user's: one of another name, one with the name of a bank preset.
    spit(dest / "Tavrel" / "Mine.vstpreset", "mine");
    spit(dest / ours[0], "my own of that name");
    ScriptRun r = script("install " + b + " " + d);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("kept " + (dest / ours[0]).string() + ", a preset of your own"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(dest / ours[0]), "my own of that name");
    EXPECT_EQ(slurp(dest / "Tavrel" / "Mine.vstpreset"), "mine");
    for (std::size_t i = 1; i < ours.size(); ++i) EXPECT_EQ(slurp(dest / ours[i]), slurp(bank / ours[i])) << ours[i];
    // A second install changes nothing.
    const std::set<std::string> installed = tree(root);
    ASSERT_EQ(script("install " + b + " " + d).status, 0);
    EXPECT_EQ(tree(root), installed);

    // A bank preset saved over by the user is theirs now.
    spit(dest / ours[1], "saved over");
    r = script("uninstall " + d);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("kept " + (dest / ours[1]).string() + ": it changed since it was installed"),
              std::string::npos)
        << r.out;
    std::set<std::string> left = {"presets/",
                                  "presets/Orvalle/",
                                  "presets/Orvalle/Tavrel/",
                                  "presets/Orvalle/Tavrel/Mine.vstpreset",
                                  "presets/Orvalle/" + ours[0],
                                  "presets/Orvalle/" + ours[1]};
    left.insert("presets/Orvalle/" + fs::path(ours[1]).parent_path().string() + "/");
    EXPECT_EQ(tree(root), left);
    r = script("uninstall " + d);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("none installed"), std::string::npos) << r.out;

    // Without presets of the user's, nothing is left, not even the vendor folder.
    fs::remove_all(root / "presets");
    ASSERT_EQ(script("install " + b + " " + d).status, 0);
    ASSERT_EQ(script("uninstall " + d).status, 0);
    EXPECT_EQ(tree(root), std::set<std::string>{"presets/"});
    fs::remove_all(root);
}

}  // namespace
