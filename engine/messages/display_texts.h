// The engine's own display texts: the keyword=value lines of the report's
// parameter echo, numbered from 2000 behind the catalogue's messages. They
// are built into the engine, not read from zoltmsg.dat, and message_text
// finds them by number like the catalogue's texts.
#pragma once
#include <cstdint>

enum class Echo : std::int32_t {
    Attributes = 2000,
    BlockSize = 2001,
    CloseDisposition = 2002,
    CodeTable = 2003,
    CryptMode = 2004,
    Device = 2005,
    ExitD10 = 2006,
    ExitD20 = 2007,
    ExitK10 = 2008,
    ExitK20 = 2009,
    ZoltCode = 2010,
    ZoltFile = 2011,
    ZoltIn = 2012,
    ZoltOut = 2013,
    Direction = 2014,
    InBlockSize = 2015,
    InCloseDisposition = 2016,
    InDelete = 2017,
    InDevice = 2018,
    InOptions = 2019,
    InOrganization = 2020,
    InRecDelim = 2021,     // one byte; the next number shows two
    InRecDelimTwo = 2022,
    InRecFormat = 2023,
    InRecSize = 2024,
    InUserIo = 2025,
    MaxBuffer = 2026,
    MaxRecords = 2027,
    MessageFile = 2028,
    Mode = 2029,
    Options = 2030,
    Organization = 2031,
    OutBlockSize = 2032,
    OutCloseDisposition = 2033,
    OutDevice = 2034,
    OutOptions = 2035,
    OutOrganization = 2036,
    OutPath = 2037,
    OutRecDelim = 2038,    // one byte; the next number shows two
    OutRecDelimTwo = 2039,
    OutRecFormat = 2040,
    OutRecSize = 2041,
    OutUserIo = 2042,
    PadChar = 2043,
    ParamFile = 2044,
    RecDelim = 2045,       // one byte; the next number shows two
    RecDelimTwo = 2046,
    RecFormat = 2047,
    RecSize = 2048,
    Show = 2049,
    Translate = 2050,
    TrimChar = 2051,
    UserIo = 2052,
};

constexpr std::int32_t code(Echo e) { return static_cast<std::int32_t>(e); }

// Each text with the printf arguments it reads (classes as in
// format_signature.h; a test holds every text to its classes).
struct EchoText {
    Echo id;
    const char* text;
    const char* arguments;
};

// In the order lookups walk them.
inline constexpr EchoText kEchoTexts[] = {
    {Echo::Attributes, "attributes=%s", "s"},
    {Echo::BlockSize, "blocksize=%d", "i"},
    {Echo::CloseDisposition, "closedisposition=%s", "s"},
    {Echo::CodeTable, "codetable=%s", "s"},
    {Echo::CryptMode, "cryptmode=%s", "s"},
    {Echo::Device, "device=%s", "s"},
    {Echo::ExitD10, "exitd10=%s", "s"},
    {Echo::ExitD20, "exitd20=%s", "s"},
    {Echo::ExitK10, "exitk10=%s", "s"},
    {Echo::ExitK20, "exitk20=%s", "s"},
    {Echo::ZoltCode, "zoltcode=%s", "s"},
    {Echo::ZoltFile, "zoltfile=%s", "s"},
    {Echo::ZoltIn, "zoltin=%s", "s"},
    {Echo::ZoltOut, "zoltout=%s", "s"},
    {Echo::Direction, "%s", "s"},
    {Echo::InBlockSize, "inblocksize=%d", "i"},
    {Echo::InCloseDisposition, "inclosedisposition=%s", "s"},
    {Echo::InDelete, "indelete=%s", "s"},
    {Echo::InDevice, "indevice=%s", "s"},
    {Echo::InOptions, "inoptions=%s", "s"},
    {Echo::InOrganization, "inorganization=%s", "s"},
    {Echo::InRecDelim, "inrecdelim=%02x", "i"},
    {Echo::InRecDelimTwo, "inrecdelim=%04x", "i"},
    {Echo::InRecFormat, "inrecformat=%s", "s"},
    {Echo::InRecSize, "inrecsize=%d", "i"},
    {Echo::InUserIo, "inuserio=%s", "s"},
    {Echo::MaxBuffer, "maxbuffer=%d", "i"},
    {Echo::MaxRecords, "maxrecords=%d", "i"},
    {Echo::MessageFile, "messagefiel=%s", "s"},
    {Echo::Mode, "mode=%s", "s"},
    {Echo::Options, "options=%s", "s"},
    {Echo::Organization, "organization=%s", "s"},
    {Echo::OutBlockSize, "outblocksize=%d", "i"},
    {Echo::OutCloseDisposition, "outclosedisposition=%s", "s"},
    {Echo::OutDevice, "outdevice=%s", "s"},
    {Echo::OutPath, "outpath=%s", "s"},
    {Echo::OutOptions, "outoptions=%s", "s"},
    {Echo::OutOrganization, "outorganization=%s", "s"},
    {Echo::OutRecDelim, "outrecdelim=%02x", "i"},
    {Echo::OutRecDelimTwo, "outrecdelim=%04x", "i"},
    {Echo::OutRecFormat, "outrecformat=%s", "s"},
    {Echo::OutRecSize, "outrecsize=%d", "i"},
    {Echo::OutUserIo, "outuserio=%s", "s"},
    {Echo::PadChar, "padchar=%02x", "i"},
    {Echo::ParamFile, "paramfile=%s", "s"},
    {Echo::RecDelim, "recdelim=%02x", "i"},
    {Echo::RecDelimTwo, "recdelim=%04x", "i"},
    {Echo::RecFormat, "recformat=%s", "s"},
    {Echo::RecSize, "recsize=%d", "i"},
    {Echo::Show, "show=%s", "s"},
    {Echo::Translate, "translate=%s", "s"},
    {Echo::TrimChar, "trimchar=%02x", "i"},
    {Echo::UserIo, "userio=%s", "s"},
};
