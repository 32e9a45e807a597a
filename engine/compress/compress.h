// Archive writing from requests. The compression run belongs to the
// archive-writing library (zoltwrite); a host that packs archives links it
// and calls engine_enable_compress() once before its first run. A host that
// does not (the Python package, the desktop window) answers a compress
// request with Msg::NoArchiveWriting.
#pragma once

void engine_enable_compress();
