// What the command line asked for, by subcommand.
#pragma once
#include <optional>
#include <string>
#include <vector>

struct PasswordOptions {
    bool prompt = false;        // -p
    std::string passwordFile;   // --password-file
    std::string keyExit;        // --key-exit LIB
    std::string keyParm;        // --key-parm TEXT

    bool password_given() const { return prompt || !passwordFile.empty(); }
    bool any_given() const { return password_given() || !keyExit.empty(); }
};

struct ExtractOptions {
    std::vector<std::string> archives;   // "-" is the standard input
    std::vector<std::string> patterns;   // member patterns
    std::string directory;               // -d
    std::optional<std::string> output;   // -o; "-" is the standard output
    std::string form;                    // -f
    std::string translate;               // --translate
    std::string codeTable;               // --code-table
    PasswordOptions password;
    bool noReplace = false;              // -n
    bool quiet = false;                  // -q
    bool verbose = false;                // -v
    std::optional<int> threads;          // -j
};

struct ListOptions {
    std::vector<std::string> archives;
    bool json = false;
    int threads = 0;  // -j
    PasswordOptions password;
};

struct TestOptions {
    std::vector<std::string> archives;
    PasswordOptions password;
    bool quiet = false;
    int threads = 0;  // -j
};

struct CompressOptions {
    std::string archive;                 // the archive to write; - for the standard output
    std::vector<std::string> files;      // inputs, patterns allowed; - is the standard input
    std::string method = "adc";          // -m
    bool ebcdic = false;                 // --ebcdic (the default is --ascii)
    bool ascii = false;                  // --ascii
    std::string form = "text";           // -F: the input record form
    std::string translate;               // --translate
    std::string codeTable;               // --code-table
    std::string encrypt;                 // --encrypt aes|zolt
    PasswordOptions password;
    std::optional<std::string> comment;  // --comment
    bool add = false;                    // -a
    bool noPath = false;                 // --nopath
    bool quiet = false;                  // -q
    bool verbose = false;                // -v
    std::optional<int> threads;          // -j
};
