#include "save_support.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace savetest {

std::vector<SavedRecord> parseRecords(const Bytes& file) {
    std::vector<SavedRecord> records;
    size_t at = 0;
    auto next = [&](uint8_t& byte) {
        if (at >= file.size()) return false;
        byte = file[at++];
        return true;
    };
    while (at < file.size()) {
        uint8_t first = 0, type = 0;
        next(first);
        uint32_t length = first;
        if (first == 0xFF) {
            uint8_t low = 0, high = 0;
            if (!next(low) || !next(high)) {
                ADD_FAILURE() << "file ends inside a record length at " << at;
                return records;
            }
            length = low | static_cast<uint32_t>(high) << 8;
        }
        if (!next(type)) {
            ADD_FAILURE() << "file ends before a record type at " << at;
            return records;
        }
        SavedRecord record{type, {}};
        while (record.data.size() < length) {
            uint8_t b = 0;
            if (!next(b)) {
                ADD_FAILURE() << "file ends inside the data of a record of type " << int(type);
                return records;
            }
            if (b != 0xFF) {
                record.data.push_back(b);
                continue;
            }
            uint8_t count = 0, value = 0;
            if (!next(count) || !next(value)) {
                ADD_FAILURE() << "file ends inside a run item";
                return records;
            }
            record.data.insert(record.data.end(), count, value);
        }
        EXPECT_EQ(record.data.size(), length) << "a run item overshoots its record";
        records.push_back(std::move(record));
    }
    return records;
}

drw::ObjectRecord asObject(const SavedRecord& record) {
    drw::ObjectRecord object = drwtest::objectRecord(0);
    EXPECT_EQ(record.type, drw::kRecordObject);
    EXPECT_EQ(record.data.size(), sizeof object);
    std::memcpy(&object, record.data.data(), std::min(record.data.size(), sizeof object));
    return object;
}

std::vector<drw::FilePoint> asPoints(const SavedRecord& record) {
    EXPECT_EQ(record.type, drw::kRecordPoints);
    EXPECT_EQ(record.data.size() % 4, 0u);
    std::vector<drw::FilePoint> points(record.data.size() / 4);
    if (!points.empty()) std::memcpy(points.data(), record.data.data(), points.size() * 4);
    return points;
}

std::vector<SavedRecord> objectRecords(const Bytes& file) {
    std::vector<SavedRecord> all = parseRecords(file);
    std::vector<SavedRecord> objects;
    bool started = false;
    for (SavedRecord& record : all) {
        if (record.type == drw::kRecordObject) started = true;
        if (record.type == drw::kRecordEnd) break;
        if (started) objects.push_back(std::move(record));
    }
    return objects;
}

drwtest::DrwBuilder savedFile(uint32_t drawingWord) {
    drwtest::DrwBuilder builder;
    builder.version(4).drawingWord(drawingWord);
    return builder;
}

LayerHandle SaveTest::addLayer(uint32_t primary, uint32_t secondary) {
    LayerDescription description;
    std::memset(&description, 0, sizeof description);
    description.size = sizeof description;
    description.primaryAttribute = primary;
    description.secondaryAttribute = secondary;
    LayerHandle handle{};
    EXPECT_EQ(vecAddLayer(vector.get(), &description, &handle, VEC_LAYER_LAST), 1);
    layer = handle;
    hasLayer = true;
    return handle;
}

ObjectHandle SaveTest::addObject(VecObjectHeader* description) {
    if (!hasLayer) addLayer();
    ObjectHandle object{};
    EXPECT_EQ(vecInitObject(description), 1);
    EXPECT_EQ(vecAddObject(vector.get(), &layer, description->objectKind, description, &object), 1)
        << "kind " << description->objectKind;
    return object;
}

Bytes SaveTest::save(int32_t& status, const std::string& name) {
    const std::string path = drwtest::tempPath(name);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    status = drwtest::callSave(vector.get(), path);
    return drwtest::readFile(path);
}

Bytes SaveTest::saveOk(const std::string& name) {
    int32_t status = 0;
    Bytes bytes = save(status, name);
    EXPECT_EQ(status, 1);
    return bytes;
}

} // namespace savetest
