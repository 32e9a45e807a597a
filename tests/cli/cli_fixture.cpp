/*
 * Packs the same three members into several archives, one for each set of options that the
 * command-line tests need, and keeps their paths in static strings. GoogleTest runs the set-up
 * once before the tests of a suite, so those tests share the files and must not change them. The
 * damaged archive is derived from the plain one, which therefore has to be packed first.
 */
#include "cli_fixture.h"

namespace cli {

std::unique_ptr<testutil::TempDir> CliTest::store;
Members CliTest::members;
std::string CliTest::plain, CliTest::cx8, CliTest::aes, CliTest::ebcdic, CliTest::damaged,
    CliTest::checked, CliTest::cx7;

std::vector<archive::PackMember> test_members(const Members& m, bool ebcdic)
{
    archive::PackMember a, b, c;
    a.name = "DIR/ALPHA.TXT";
    a.recordFormat = 3;
    // Only alpha is generated again for EBCDIC, with the count and the seed 7 of members.alpha;
    // beta and gamma are taken as they are.
    a.records = ebcdic ? sample::text_lines(m.alpha.size(), true, 7) : m.alpha;
    b.name = "DIR/BETA.DAT";
    b.recordFormat = 1;
    // Must agree with the record length of 80 given to customer_records in the set-up.
    b.recordSize = 80;
    b.records = m.beta;
    c.name = "GAMMA.TXT";
    c.recordFormat = 3;
    c.records = m.gamma;
    return {a, b, c};
}

void CliTest::SetUpTestSuite()
{
    store = std::make_unique<testutil::TempDir>();
    members.alpha = sample::text_lines(40, false, 7);
    members.beta = sample::customer_records(25, 80, false);
    members.gamma = sample::text_lines(300, false, 9);
    std::vector<archive::PackMember> m = test_members(members, false);

    archive::PackOptions withTrailers;
    withTrailers.security = true;
    plain = store->file("plain.zlt");
    pack(plain, withTrailers, m);

    archive::PackOptions cx8Options;
    cx8Options.method = archive::kMethodCX8;
    cx8 = store->file("cx8.zlt");
    pack(cx8, cx8Options, m);

    // Set only after cx8 has been packed, because both archives use the same options object and
    // differ in nothing but the check words.
    cx8Options.checkWords = true;
    checked = store->file("checked.zlt");
    pack(checked, cx8Options, m);

    archive::PackOptions cx7Options;
    cx7Options.method = archive::kMethodCX7;
    cx7 = store->file("cx7.zlt");
    pack(cx7, cx7Options, m);

    archive::PackOptions aesOptions;
    aesOptions.encryption = archive::kEncryptAes;
    aesOptions.password = kPassword;
    aesOptions.security = true;
    aes = store->file("aes.zlt");
    pack(aes, aesOptions, m);

    archive::PackOptions ebcdicOptions;
    ebcdicOptions.charset = archive::kCharsetEbcdic;
    ebcdic = store->file("ebcdic.zlt");
    pack(ebcdic, ebcdicOptions, test_members(members, true));

    std::vector<std::uint8_t> bytes = testutil::read_file(plain);
    // With more than 600 bytes the middle one lies at least 300 bytes from the start. A failed
    // ASSERT leaves the set-up here, before the damaged file is written.
    ASSERT_GT(bytes.size(), 600u);
    bytes[bytes.size() / 2] ^= 0x5A;
    damaged = store->file("damaged.zlt");
    testutil::write_file(damaged, bytes);
}

void CliTest::TearDownTestSuite() { store.reset(); }

}  // namespace cli
