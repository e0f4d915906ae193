#include "read_common.h"

#include "xml_sax.h"

namespace host::io::detail {

void readGuarded(const std::string& path, model::Workbook& out,
                 const std::function<void(model::Workbook&)>& read, ReadErrorText describe) {
    model::Workbook wb;
    wb.path = path;
    wb.name = fileNameOf(path);
    try {
        read(wb);
    } catch (const Encrypted&) {
        throw openError(path,
                        "the workbook is encrypted (password-protected), so it cannot be read");
    } catch (const ReadError& e) {
        throw describe(path, e.what());
    } catch (const ZipError& e) {
        throw invalidWorkbook(path, e.what());
    } catch (const XmlError& e) {
        throw invalidWorkbook(path, e.what());
    } catch (const std::bad_alloc&) {
        throw outOfMemory(path);
    } catch (const model::CapacityError& e) {
        throw openError(path, e.what());
    } catch (const std::length_error&) {
        throw openError(path, "the file is too large to read");
    }
    out = std::move(wb);
}

}  // namespace host::io::detail
