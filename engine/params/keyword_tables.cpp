// Keyword and value-word tables of the parameter language, in table order.
#include "params/keyword_tables.h"

#include <cstring>

namespace {

consteval std::uint8_t word_length(const char* w)
{
    std::uint8_t n = 0;
    while (w[n] != 0) ++n;
    return n;
}

// One row; max_len is the word's own length.
consteval KeywordEntry row(int code, int minLen, const char* word)
{
    return KeywordEntry{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(minLen), word_length(word), word};
}
consteval KeywordEntry end_row() { return KeywordEntry{kw::kEnd, 0, 0, ""}; }

const KeywordEntry table_a[] = {
    row(121, 2, "attributes"),
    row(145, 2, "ascii_ebcdic"),
    row(3, 2, "adc"),
    row(5, 2, "aes"),
    row(40, 3, "add"),
    row(41, 3, "append"),
    end_row(),
};
const KeywordEntry table_b[] = {
    row(125, 4, "blkmode"),
    row(104, 4, "blksize"),
    row(125, 4, "blockmode"),
    row(104, 4, "blocksize"),
    row(170, 2, "buffer_size"),
    end_row(),
};
const KeywordEntry table_c[] = {
    row(160, 3, "code_table"),
    row(160, 3, "codetable"),
    row(149, 4, "comment"),
    row(1, 3, "compress"),
    row(1, 2, "cut"),
    row(122, 2, "character_set"),
    row(1, 3, "cx7"),
    row(0, 3, "cx8"),
    row(133, 2, "closdisp"),
    row(133, 2, "closedisp"),
    row(146, 2, "crymode"),
    row(146, 2, "cryptmode"),
    row(146, 2, "cryptomode"),
    row(147, 4, "crykey"),
    row(147, 6, "cryptkey"),
    row(147, 7, "cryptokey"),
    end_row(),
};
const KeywordEntry table_d[] = {
    row(123, 3, "device"),
    row(1, 2, "duplicate_key"),
    row(125, 2, "duplicate_key"),
    row(0, 3, "decompress"),
    row(1, 3, "delete"),
    row(90, 3, "defaults"),
    row(8, 2, "dc8"),
    end_row(),
};
const KeywordEntry table_e[] = {
    row(0, 1, "eight_bit"),
    row(151, 4, "exd10"),
    row(151, 4, "exk10"),
    row(151, 4, "exd20"),
    row(151, 4, "exk20"),
    row(145, 2, "ebcdic_ascii"),
    end_row(),
};
const KeywordEntry table_f[] = {
    row(125, 3, "fileinfo"),
    row(1, 3, "finfo"),
    row(200, 2, "format"),
    end_row(),
};
const KeywordEntry table_h[] = {
    row(1, 1, "header"),
    row(125, 1, "header"),
    end_row(),
};
const KeywordEntry table_i[] = {
    row(104, 2, "iblksize"),
    row(104, 2, "iblocksize"),
    row(133, 2, "iclosdisp"),
    row(1, 4, "idelete"),
    row(123, 2, "idevice"),
    row(1, 3, "iduplicate_key"),
    row(125, 3, "iduplicate_key"),
    row(101, 5, "ikeylength"),
    row(150, 5, "ikeyname"),
    row(102, 5, "ikeyposition"),
    row(101, 5, "ikeysize"),
    row(132, 5, "ikeytype"),
    row(200, 4, "in_format"),
    row(104, 3, "inblksize"),
    row(104, 3, "inblocksize"),
    row(133, 3, "inclosdisp"),
    row(1, 5, "indelete"),
    row(140, 5, "indelim"),
    row(123, 5, "indevice"),
    row(1, 4, "induplicate_key"),
    row(125, 4, "induplicate_key"),
    row(124, 3, "info"),
    row(129, 5, "informat"),
    row(101, 6, "inkeylength"),
    row(150, 6, "inkeyname"),
    row(102, 6, "inkeyposition"),
    row(101, 6, "inkeysize"),
    row(132, 6, "inkeytype"),
    row(128, 3, "inorganisation"),
    row(128, 3, "inorganization"),
    row(188, 3, "input_file"),
    row(140, 6, "inrecdelim"),
    row(129, 6, "inrecformat"),
    row(102, 6, "inrecsize"),
    row(102, 3, "insize"),
    row(1, 3, "inuser_io"),
    row(128, 2, "iorganisation"),
    row(128, 2, "iorganization"),
    row(140, 3, "irdelim"),
    row(140, 5, "irecdelim"),
    row(129, 5, "irecformat"),
    row(102, 5, "irecsize"),
    row(129, 3, "irformat"),
    row(102, 3, "irsize"),
    row(1, 2, "iuser_io"),
    end_row(),
};
const KeywordEntry table_k[] = {
    row(101, 4, "keylength"),
    row(150, 4, "keyname"),
    row(102, 4, "keyposition"),
    row(101, 4, "keysize"),
    row(132, 4, "keytype"),
    row(152, 3, "kmdll"),
    row(153, 3, "kmexit"),
    row(152, 3, "kmlib"),
    row(154, 3, "kmparam"),
    row(154, 3, "kmparm"),
    end_row(),
};
const KeywordEntry table_l[] = {
    row(149, 2, "label"),
    row(109, 2, "length"),
    row(184, 2, "logfile"),
    row(30, 2, "list"),
    end_row(),
};
const KeywordEntry table_m[] = {
    row(170, 4, "maxbuffer"),
    row(104, 4, "maxrecords"),
    row(103, 4, "maxsize"),
    row(184, 2, "messages"),
    row(184, 2, "message_file"),
    row(126, 3, "mode"),
    row(184, 2, "msgfile"),
    end_row(),
};
const KeywordEntry table_n[] = {
    row(4, 2, "ndc"),
    row(0, 4, "noduplicate_key"),
    row(0, 3, "nocut"),
    row(0, 4, "notruncate"),
    row(0, 3, "nosuppress"),
    row(0, 3, "noheader"),
    row(0, 3, "nofinfo"),
    row(0, 4, "nodelete"),
    row(0, 3, "noindelete"),
    row(0, 3, "noidelete"),
    row(0, 3, "nopath"),
    row(1, 4, "notest"),
    row(1, 4, "noreplace"),
    end_row(),
};
const KeywordEntry table_o[] = {
    row(104, 2, "oblksize"),
    row(104, 2, "oblocksize"),
    row(133, 2, "oclosdisp"),
    row(123, 3, "odevice"),
    row(125, 3, "oduplicate-key"),
    row(1, 3, "oduplicate_key"),
    row(108, 2, "offset"),
    row(101, 5, "okeylength"),
    row(150, 5, "okeyname"),
    row(102, 6, "okeyposition"),
    row(101, 5, "okeysize"),
    row(132, 5, "okeytype"),
    row(128, 2, "oorganisation"),
    row(128, 2, "oorganization"),
    row(187, 3, "opath"),
    row(127, 3, "option"),
    row(183, 7, "options"),
    row(140, 3, "ordelim"),
    row(140, 5, "orecdelim"),
    row(129, 5, "orecformat"),
    row(102, 5, "orecsize"),
    row(129, 3, "orformat"),
    row(128, 3, "organisation"),
    row(128, 3, "organization"),
    row(102, 3, "orsize"),
    row(1, 2, "ouser_io"),
    row(200, 5, "out_format"),
    row(104, 4, "outblksize"),
    row(104, 4, "outblocksize"),
    row(133, 4, "outclosdisp"),
    row(140, 6, "outdelim"),
    row(123, 6, "outdevice"),
    row(125, 5, "outduplicate-key"),
    row(1, 5, "outduplicate_key"),
    row(129, 4, "outformat"),
    row(101, 7, "outkeylength"),
    row(150, 7, "outkeyname"),
    row(102, 7, "outkeyposition"),
    row(101, 7, "outkeysize"),
    row(132, 7, "outkeytype"),
    row(128, 4, "outorganisation"),
    row(128, 4, "outorganization"),
    row(187, 5, "outpath"),
    row(189, 5, "output_file"),
    row(140, 7, "outrecdelim"),
    row(129, 7, "outrecformat"),
    row(102, 7, "outrecsize"),
    row(102, 4, "outsize"),
    row(1, 4, "outuser_io"),
    end_row(),
};
const KeywordEntry table_p[] = {
    row(140, 3, "pad_char"),
    row(140, 3, "pad-char"),
    row(140, 3, "padchar"),
    row(183, 3, "parameter_file"),
    row(183, 3, "parfile"),
    row(1, 4, "pos_over_error"),
    row(1, 4, "position_table"),
    row(141, 3, "password"),
    row(141, 3, "paascii"),
    row(142, 3, "paebcdic"),
    row(142, 3, "paeword"),
    row(143, 3, "paxword"),
    row(143, 3, "pahexword"),
    row(144, 3, "pafile"),
    row(155, 3, "priority"),
    end_row(),
};
const KeywordEntry table_r[] = {
    row(104, 4, "records_in_buffer"),
    row(140, 4, "recdelim"),
    row(129, 4, "recformat"),
    row(103, 4, "recsize"),
    end_row(),
};
const KeywordEntry table_s[] = {
    row(130, 2, "show"),
    row(2, 2, "suppress"),
    row(148, 3, "secureinfo"),
    row(1, 3, "seven_bit"),
    row(131, 2, "streamformat"),
    end_row(),
};
const KeywordEntry table_t[] = {
    row(161, 3, "translate"),
    row(1, 3, "truncate"),
    row(139, 3, "trimchar"),
    end_row(),
};
const KeywordEntry table_u[] = {
    row(0, 1, "uncompress"),
    row(1, 2, "user_io"),
    end_row(),
};
const KeywordEntry table_v[] = {
    row(2, 1, "vr8"),
    end_row(),
};
const KeywordEntry table_z[] = {
    row(122, 5, "zoltcode"),
    row(181, 5, "zoltin"),
    row(182, 5, "zoltout"),
    row(180, 5, "zoltfile"),
    end_row(),
};

}  // namespace

const KeywordEntry* keyword_table(char firstLetter)
{
    switch (firstLetter) {
    case 'a': return table_a;
    case 'b': return table_b;
    case 'c': return table_c;
    case 'd': return table_d;
    case 'e': return table_e;
    case 'f': return table_f;
    case 'h': return table_h;
    case 'i': return table_i;
    case 'k': return table_k;
    case 'l': return table_l;
    case 'm': return table_m;
    case 'n': return table_n;
    case 'o': return table_o;
    case 'p': return table_p;
    case 'r': return table_r;
    case 's': return table_s;
    case 't': return table_t;
    case 'u': return table_u;
    case 'v': return table_v;
    case 'z': return table_z;
    default: return nullptr;
    }
}

const KeywordEntry* match_row(const KeywordEntry* table, std::string_view typed)
{
    if (table == nullptr || typed.empty()) return nullptr;
    for (const KeywordEntry* r = table; r->code != kw::kEnd; ++r) {
        if (r->min_len <= typed.size() && typed.size() <= r->max_len &&
            std::memcmp(r->word, typed.data(), typed.size()) == 0)
            return r;
    }
    return nullptr;
}

namespace words {
const KeywordEntry attributes[] = {
    row(17, 1, "all"),
    row(1, 1, "common"),
    row(0, 1, "none"),
    end_row(),
};
const KeywordEntry characterSet[] = {
    row(1, 1, "ascii"),
    row(0, 1, "ebcdic"),
    end_row(),
};
const KeywordEntry closeDisp[] = {
    row(0, 3, "rewind"),
    row(1, 1, "unload"),
    row(1, 1, "dismount"),
    row(2, 1, "leave"),
    row(2, 3, "retain"),
    row(2, 1, "norewind"),
    end_row(),
};
const KeywordEntry device[] = {
    row(0, 1, "disk"),
    row(2, 1, "floppy"),
    row(3, 1, "streamer"),
    row(1, 1, "tape"),
    end_row(),
};
const KeywordEntry info[] = {
    row(4, 1, "error"),
    row(2, 1, "hold"),
    row(1, 1, "ja"),
    row(0, 1, "nein"),
    row(0, 1, "no"),
    row(3, 1, "statistic"),
    row(1, 1, "yes"),
    end_row(),
};
const KeywordEntry yesNo[] = {
    row(1, 1, "ja"),
    row(0, 1, "nein"),
    row(0, 1, "no"),
    row(1, 1, "yes"),
    end_row(),
};
const KeywordEntry method[] = {
    row(3, 2, "adc"),
    row(5, 2, "aes"),
    row(1, 3, "cx7"),
    row(0, 3, "cx8"),
    row(8, 2, "dc8"),
    row(4, 1, "ndc"),
    row(2, 1, "vr8"),
    end_row(),
};
const KeywordEntry cryptMode[] = {
    row(0, 1, "none"),
    row(16, 1, "zolt"),
    row(32, 1, "aes"),
    end_row(),
};
const KeywordEntry option[] = {
    row(1, 2, "add"),
    row(2, 2, "append"),
    row(3, 1, "cut"),
    row(4, 4, "noadd"),
    row(5, 4, "noappend"),
    row(6, 1, "nocut"),
    row(7, 3, "nopath"),
    row(8, 3, "nosuppress"),
    row(6, 3, "notruncate"),
    row(9, 1, "path"),
    row(10, 2, "suppress"),
    row(3, 3, "truncate"),
    end_row(),
};
const KeywordEntry organization[] = {
    row(1, 1, "indexed-sequential"),
    row(1, 1, "is"),
    row(2, 1, "relative"),
    row(0, 1, "sequential"),
    row(4, 1, "unstructured"),
    row(12, 14, "unstructured_odd"),
    end_row(),
};
const KeywordEntry priority[] = {
    row(1, 1, "below"),
    row(2, 1, "idle"),
    end_row(),
};
const KeywordEntry recordFormat[] = {
    row(1, 1, "fix"),
    row(3, 1, "text"),
    row(3, 1, "stream"),
    row(2, 1, "undefined"),
    row(0, 5, "var_2b"),
    row(56, 5, "var_intel"),
    row(40, 5, "var_ascii"),
    row(48, 5, "var_ebcdic"),
    row(32, 5, "var_4b"),
    row(64, 7, "var_2b_in"),
    row(72, 7, "var_4b_in"),
    row(16, 4, "var2b_data"),
    row(0, 2, "variable"),
    row(18, 1, "eaf"),
    row(96, 7, "dtaus_d"),
    row(104, 10, "dtaus_d_ae"),
    row(112, 11, "dtaus_d_ea0"),
    row(120, 11, "dtaus_d_ea1"),
    row(128, 8, "dtaus_dt"),
    row(88, 11, "dtaus_dt_ae"),
    row(136, 12, "dtaus_dt_ea0"),
    row(144, 12, "dtaus_dt_ea1"),
    row(152, 7, "dtaus_t"),
    row(160, 10, "dtaus_t_ae"),
    row(168, 11, "dtaus_t_ea0"),
    row(184, 11, "dtaus_t_ea1"),
    row(192, 8, "dtaus_td"),
    row(200, 11, "dtaus_td_ae"),
    row(80, 12, "dtaus_td_ea0"),
    row(176, 12, "dtaus_td_ea1"),
    row(12, 5, "dtext"),
    row(208, 1, "asn1"),
    row(216, 6, "asn1_blk"),
    row(224, 6, "asn1_stream"),
    row(24, 2, "vfc"),
    end_row(),
};
const KeywordEntry show[] = {
    row(1, 2, "all"),
    row(2, 2, "attributes"),
    row(4, 1, "error"),
    row(0, 1, "none"),
    row(3, 1, "statistic"),
    end_row(),
};
const KeywordEntry secureInfo[] = {
    row(0, 1, "no"),
    row(0, 1, "nein"),
    row(1, 1, "ja"),
    row(1, 1, "yes"),
    end_row(),
};
const KeywordEntry streamFormat[] = {
    row(1, 1, "eaf"),
    row(96, 7, "dtaus_d"),
    row(104, 10, "dtaus_d_ae"),
    row(112, 11, "dtaus_d_ea0"),
    row(120, 11, "dtaus_d_ea1"),
    row(128, 8, "dtaus_dt"),
    row(88, 11, "dtaus_dt_ae"),
    row(136, 12, "dtaus_dt_ea0"),
    row(144, 12, "dtaus_dt_ea1"),
    row(152, 7, "dtaus_t"),
    row(160, 10, "dtaus_t_ae"),
    row(168, 11, "dtaus_t_ea0"),
    row(184, 11, "dtaus_t_ea1"),
    row(192, 8, "dtaus_td"),
    row(200, 11, "dtaus_td_ae"),
    row(80, 12, "dtaus_td_ea0"),
    row(176, 12, "dtaus_td_ea1"),
    row(12, 5, "dtext"),
    row(208, 1, "asn1"),
    row(216, 6, "asn1_blk"),
    row(224, 6, "asn1_stream"),
    end_row(),
};
}  // namespace words
