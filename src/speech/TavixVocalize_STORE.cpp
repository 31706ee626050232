// Which file keeps a model from loading: the model itself, or one of the files it stores its
// tensors in (ONNX external data), read from the model's own record of them.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "TavixVocalize.h"
#include "TavixVocalizeShared.h"

namespace {

// One stored tensor: the file beside the model and the bytes of it that the tensor takes.
struct TavixStoredTensor {
    std::string location;
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> length;
};

// A reader of protocol buffer fields over bytes in memory; any fault ends it.
class TavixFields {
public:
    explicit TavixFields(std::string_view bytes) : rest_(bytes) {}

    // The next field: its number and, for a length-delimited one, its bytes; varints and fixed
    // values are skipped. False at the end or on damaged bytes.
    bool Next(std::uint32_t& number, std::string_view& bytes, std::uint64_t& value) {
        std::uint64_t key = 0;
        if (rest_.empty() || !Varint(key)) return false;
        number = static_cast<std::uint32_t>(key >> 3);
        bytes = {};
        value = 0;
        switch (key & 7) {
            case 0:
                return Varint(value);
            case 1:
                return Skip(8);
            case 2: {
                std::uint64_t size = 0;
                if (!Varint(size) || size > rest_.size()) return false;
                bytes = rest_.substr(0, static_cast<std::size_t>(size));
                rest_.remove_prefix(static_cast<std::size_t>(size));
                return true;
            }
            case 5:
                return Skip(4);
            default:
                return false;
        }
    }

private:
    bool Varint(std::uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 64 && !rest_.empty(); shift += 7) {
            const auto byte = static_cast<unsigned char>(rest_.front());
            rest_.remove_prefix(1);
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) return true;
        }
        return false;
    }
    bool Skip(std::size_t size) {
        if (size > rest_.size()) return false;
        rest_.remove_prefix(size);
        return true;
    }

    std::string_view rest_;
};

std::optional<std::uint64_t> TavixNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// Field numbers of onnx.proto.
enum : std::uint32_t {
    kModelGraph = 7,
    kGraphNode = 1,
    kGraphInitializer = 5,
    kGraphSparseInitializer = 15,
    kNodeAttribute = 5,
    kAttributeTensor = 5,
    kAttributeGraph = 6,
    kAttributeTensors = 10,
    kAttributeGraphs = 11,
    kAttributeSparseTensor = 22,
    kAttributeSparseTensors = 23,
    kSparseValues = 1,
    kSparseIndices = 2,
    kTensorExternalData = 13,
    kTensorDataLocation = 14,
    kEntryKey = 1,
    kEntryValue = 2,
};
constexpr std::uint64_t kLocationExternal = 1;
constexpr int kDeepestGraph = 32;  // subgraphs in attributes, nested

bool TavixReadTensor(std::string_view bytes, std::vector<TavixStoredTensor>& stored) {
    TavixFields fields(bytes);
    std::uint32_t number = 0;
    std::string_view field;
    std::uint64_t value = 0;
    bool external = false;
    TavixStoredTensor tensor;
    while (fields.Next(number, field, value)) {
        if (number == kTensorDataLocation) external = value == kLocationExternal;
        if (number != kTensorExternalData) continue;
        TavixFields entry(field);
        std::string_view key, text;
        std::uint32_t entry_number = 0;
        std::string_view entry_field;
        std::uint64_t ignored = 0;
        while (entry.Next(entry_number, entry_field, ignored)) {
            if (entry_number == kEntryKey) key = entry_field;
            if (entry_number == kEntryValue) text = entry_field;
        }
        if (key == "location") {
            tensor.location = std::string(text);
        } else if (key == "offset") {
            const auto number_value = TavixNumber(text);
            if (!number_value) return false;
            tensor.offset = *number_value;
        } else if (key == "length") {
            tensor.length = TavixNumber(text);
            if (!tensor.length) return false;
        }
    }
    if (external) {
        if (tensor.location.empty()) return false;
        stored.push_back(std::move(tensor));
    }
    return true;
}

bool TavixReadGraph(std::string_view bytes, std::vector<TavixStoredTensor>& stored, int depth);

bool TavixReadSparse(std::string_view bytes, std::vector<TavixStoredTensor>& stored) {
    TavixFields fields(bytes);
    std::uint32_t number = 0;
    std::string_view field;
    std::uint64_t value = 0;
    while (fields.Next(number, field, value)) {
        if ((number == kSparseValues || number == kSparseIndices) &&
            !TavixReadTensor(field, stored)) {
            return false;
        }
    }
    return true;
}

bool TavixReadNode(std::string_view bytes, std::vector<TavixStoredTensor>& stored, int depth) {
    TavixFields fields(bytes);
    std::uint32_t number = 0;
    std::string_view field;
    std::uint64_t value = 0;
    while (fields.Next(number, field, value)) {
        if (number != kNodeAttribute) continue;
        TavixFields attribute(field);
        std::uint32_t inner = 0;
        std::string_view part;
        while (attribute.Next(inner, part, value)) {
            const bool read =
                (inner == kAttributeTensor || inner == kAttributeTensors)
                    ? TavixReadTensor(part, stored)
                : (inner == kAttributeSparseTensor || inner == kAttributeSparseTensors)
                    ? TavixReadSparse(part, stored)
                : (inner == kAttributeGraph || inner == kAttributeGraphs)
                    ? TavixReadGraph(part, stored, depth + 1)
                    : true;
            if (!read) return false;
        }
    }
    return true;
}

bool TavixReadGraph(std::string_view bytes, std::vector<TavixStoredTensor>& stored, int depth) {
    if (depth > kDeepestGraph) return false;
    TavixFields fields(bytes);
    std::uint32_t number = 0;
    std::string_view field;
    std::uint64_t value = 0;
    while (fields.Next(number, field, value)) {
        const bool read = number == kGraphInitializer         ? TavixReadTensor(field, stored)
                          : number == kGraphSparseInitializer ? TavixReadSparse(field, stored)
                          : number == kGraphNode              ? TavixReadNode(field, stored, depth)
                                                              : true;
        if (!read) return false;
    }
    return true;
}

// The stored tensors of the model file, in its order; nothing when it cannot be read whole or
// is damaged.
std::optional<std::vector<TavixStoredTensor>> TavixStoredTensors(const std::string& model_path) {
    std::error_code error;
    const std::filesystem::path path = TavixPathFromUTF8(model_path);
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file.good() && !file.eof()) return std::nullopt;
    std::vector<TavixStoredTensor> stored;
    TavixFields fields(bytes);
    std::uint32_t number = 0;
    std::string_view field;
    std::uint64_t value = 0;
    bool graph = false;
    while (fields.Next(number, field, value)) {
        if (number != kModelGraph) continue;
        if (!TavixReadGraph(field, stored, 0)) return std::nullopt;
        graph = true;
    }
    if (!graph) return std::nullopt;
    return stored;
}

// Whether the file beside the model holds what the tensor takes of it.
bool TavixHolds(const std::filesystem::path& path, const TavixStoredTensor& tensor) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return false;
    if (tensor.offset > size) return false;
    if (tensor.length && *tensor.length > size - tensor.offset) return false;
    return std::ifstream(path, std::ios::binary).is_open();
}

}  // namespace

std::string TavixVocalizeModelFileAtFault(const std::string& model_path) try {
    const auto stored = TavixStoredTensors(model_path);
    if (!stored) return model_path;
    const std::size_t slash = model_path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : model_path.substr(0, slash + 1);
    const char separator = slash == std::string::npos ? '/' : model_path[slash];
    for (const TavixStoredTensor& tensor : *stored) {
        std::string name = tensor.location;
        for (char& c : name) {
            if (c == '/' || c == '\\') c = separator;
        }
        const std::string path = folder + name;
        if (!TavixHolds(TavixPathFromUTF8(path), tensor)) return path;
    }
    return model_path;
} catch (const std::exception&) {
    return model_path;  // no memory to read the model with: it is the one named
}
