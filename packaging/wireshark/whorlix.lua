-- SPDX-License-Identifier: Apache-2.0
-- Wireshark dissector for Whorlix captures: pcapng files of link type 147 (LINKTYPE_USER0) in which every
-- record is an 8-byte header (kind, transport, flags, raw-transfer command, event) and then the bytes as
-- they crossed a fingerprint module's link. docs/capture-format.md describes the file.
--
-- Installed in Wireshark's global Lua plugin folder, it is loaded by Wireshark and tshark by themselves;
-- elsewhere: tshark -r run.pcapng -X lua_script:whorlix.lua
--
-- Commands are paired with their responses per interface, in file order. tshark dissects a file once
-- unless told -2, so "Response in" of a command shows in Wireshark and with tshark -2 only.

-- Loaded once: a copy named with -X lua_script next to the installed one is passed over.
if whorlix_dissector_loaded then
    return
end
whorlix_dissector_loaded = true

local whorlix = Proto("whorlix", "Whorlix fingerprint module link")

-- Names, as the tool itself writes them.

local COMMAND_NAMES = {
    [0x01] = "TestConnection",
    [0x02] = "SetParam",
    [0x03] = "GetParam",
    [0x04] = "GetDeviceInfo",
    [0x05] = "EnterIapMode",
    [0x06] = "SetIdNote",
    [0x07] = "GetIdNote",
    [0x08] = "SetModuleSN",
    [0x09] = "GetModuleSN",
    [0x0C] = "EnterStandby",
    [0x0D] = "UpgradeFirmware",
    [0x20] = "CaptureImage",
    [0x21] = "IsPressFinger",
    [0x22] = "UpImage",
    [0x23] = "DownImage",
    [0x24] = "SwitchSensor",
    [0x25] = "AdjustSensor",
    [0x40] = "StoreTemplate",
    [0x41] = "LoadTemplate",
    [0x42] = "UpTemplate",
    [0x43] = "DownTemplate",
    [0x44] = "DeleteId",
    [0x45] = "GetEmptyId",
    [0x46] = "GetStatus",
    [0x47] = "GetBrokenId",
    [0x48] = "GetUserCount",
    [0x49] = "GetEnrolledIdList",
    [0x60] = "Generate",
    [0x61] = "Merge",
    [0x62] = "Match",
    [0x63] = "Identify",
    [0x64] = "Verify",
}

-- The texts the tool shows for the module's result codes (typos and trailing blanks are the tool's).
local RESULT_TEXTS = {
    [0] = "Succcess",
    [16] = "Verify NG",
    [17] = "Identify NG",
    [18] = "This Template is Already Empty",
    [19] = "Template of this ID Already Exist",
    [20] = "All Templates are Empty",
    [21] = "Empty Template no Exist",
    [22] = "Broken Template no Exist",
    [23] = "Invalid Template Data",
    [24] = "Duplicated ID : ",
    [25] = "Bad Quality Image",
    [26] = "Merge failed",
    [28] = "Memory Error ",
    [29] = "Invalid Template No",
    [34] = "Invalid Parameter",
    [37] = "Generation Count is invalid",
    [38] = "Ram Buffer ID is invalid.",
    [39] = "Invalid Operation Mode!",
    [40] = "Finger is not detected.",
}

local PARAM_NAMES = {
    [0] = "Device ID",
    [1] = "Security Level",
    [2] = "Duplication Check",
    [3] = "Baudrate",
    [4] = "Auto Learn",
}

local PREFIX_COMMAND = 0xAA55
local PREFIX_RESPONSE = 0x55AA
local PREFIX_COMMAND_DATA = 0xA55A
local PREFIX_RESPONSE_DATA = 0x5AA5

local PACKET_TYPES = {
    [PREFIX_COMMAND] = "command",
    [PREFIX_RESPONSE] = "response",
    [PREFIX_COMMAND_DATA] = "command data",
    [PREFIX_RESPONSE_DATA] = "response data",
}

local KIND_PACKET = 0
local KIND_RAW = 1
local KIND_EVENT = 2
local KIND_NAMES = { [KIND_PACKET] = "packet", [KIND_RAW] = "raw transfer", [KIND_EVENT] = "event" }
local TRANSPORT_NAMES = { [0] = "serial line", [1] = "USB" }
local EVENT_HANG_UP = 1
local EVENT_NAMES = { [EVENT_HANG_UP] = "the line was hung up" }
-- epb_flags bits 0-1.
local DIRECTION_INBOUND = 1
local DIRECTION_OUTBOUND = 2
local DIRECTION_NAMES = {
    [DIRECTION_INBOUND] = "inbound (module to host)",
    [DIRECTION_OUTBOUND] = "outbound (host to module)",
}
local CHECKSUM_STATUS = { [0] = "Bad", [1] = "Good" }

local RECORD_HEADER_SIZE = 8
local FIXED_PACKET_SIZE = 26
local DATA_PACKET_OVERHEAD = 10
local TEMPLATE_SIZE = 498
local MODULE_SN_SIZE = 16
local ID_NOTE_SIZE = 64
-- The pixels of the module's image data packets start here; the two bytes before them are not used.
local IMAGE_DATA_OFFSET = 12
-- Enrolled IDs listed one by one at most; a longer list is only counted.
local ENROLLED_IDS_LISTED = 5000

-- The tool's text for a result code: by its low byte, but a nonzero code whose low byte is 0 is a failure.
local function result_text(code)
    if code ~= 0 and code % 256 == 0 then
        return "Fail, error code=" .. code
    end
    return RESULT_TEXTS[code % 256] or ("Fail, error code=" .. code)
end

local function command_name(code)
    return COMMAND_NAMES[code] or string.format("0x%02X", code)
end

-- Fields.

local pf = {
    kind = ProtoField.uint8("whorlix.kind", "Kind", base.DEC, KIND_NAMES),
    transport = ProtoField.uint8("whorlix.transport", "Transport", base.DEC, TRANSPORT_NAMES),
    flags = ProtoField.uint8("whorlix.flags", "Flags", base.HEX),
    payload_left_out = ProtoField.bool("whorlix.payload_left_out", "Payload left out", 8,
        { "yes: its bytes are written as zeros", "no" }, 0x01),
    direction = ProtoField.uint8("whorlix.direction", "Direction", base.DEC, DIRECTION_NAMES),
    comment = ProtoField.string("whorlix.comment", "Note"),

    raw_cmd = ProtoField.uint16("whorlix.raw.cmd", "Raw transfer of", base.HEX, COMMAND_NAMES),
    raw_length = ProtoField.uint32("whorlix.raw.length", "Raw transfer length", base.DEC),
    raw_data = ProtoField.bytes("whorlix.raw.data", "Raw transfer data"),
    event = ProtoField.uint16("whorlix.event", "Event", base.DEC, EVENT_NAMES),

    prefix = ProtoField.uint16("whorlix.prefix", "Prefix", base.HEX, PACKET_TYPES),
    packet_type = ProtoField.string("whorlix.packet_type", "Packet type"),
    src_id = ProtoField.uint8("whorlix.src_id", "Source ID", base.DEC),
    dst_id = ProtoField.uint8("whorlix.dst_id", "Destination ID", base.DEC),
    cmd = ProtoField.uint16("whorlix.cmd", "Command", base.HEX, COMMAND_NAMES),
    len = ProtoField.uint16("whorlix.len", "Length", base.DEC),
    result = ProtoField.uint16("whorlix.result", "Result", base.DEC, RESULT_TEXTS),
    result_text = ProtoField.string("whorlix.result_text", "Result text"),
    checksum = ProtoField.uint16("whorlix.checksum", "Checksum", base.HEX),
    checksum_calculated = ProtoField.uint16("whorlix.checksum.calculated", "Calculated checksum", base.HEX),
    checksum_status = ProtoField.uint8("whorlix.checksum.status", "Checksum status", base.DEC, CHECKSUM_STATUS),

    -- Payloads and response values.
    id = ProtoField.uint16("whorlix.id", "ID", base.DEC),
    first_id = ProtoField.uint16("whorlix.first_id", "First ID", base.DEC),
    last_id = ProtoField.uint16("whorlix.last_id", "Last ID", base.DEC),
    buffer = ProtoField.uint16("whorlix.buffer", "RAM buffer", base.DEC),
    buffer2 = ProtoField.uint16("whorlix.buffer2", "Second RAM buffer", base.DEC),
    merge_count = ProtoField.uint8("whorlix.merge_count", "Templates to merge", base.DEC),
    param_type = ProtoField.uint8("whorlix.param.type", "Parameter", base.DEC, PARAM_NAMES),
    param_value = ProtoField.uint32("whorlix.param.value", "Parameter value", base.DEC),
    data_length = ProtoField.uint16("whorlix.data_length", "Data length announced", base.DEC),
    firmware_length = ProtoField.uint32("whorlix.firmware.length", "Firmware length", base.DEC),
    image_type = ProtoField.uint8("whorlix.image.type", "Image type", base.DEC),
    image_width = ProtoField.uint16("whorlix.image.width", "Image width", base.DEC),
    image_height = ProtoField.uint16("whorlix.image.height", "Image height", base.DEC),
    image_chunk = ProtoField.uint16("whorlix.image.chunk", "Image chunk", base.DEC),
    image_unused = ProtoField.bytes("whorlix.image.unused", "Not used"),
    sensor_switch = ProtoField.uint16("whorlix.sensor_switch", "Sensor switch", base.DEC,
        { [0] = "off (after a capture)", [1] = "on (before a capture)" }),
    finger = ProtoField.uint8("whorlix.finger", "Finger on the sensor", base.DEC),
    status = ProtoField.uint8("whorlix.status", "Template status", base.DEC),
    user_count = ProtoField.uint16("whorlix.count", "Enrolled templates", base.DEC),
    empty_id = ProtoField.uint16("whorlix.empty_id", "First empty ID", base.DEC),
    duplicate_id = ProtoField.uint16("whorlix.duplicate_id", "ID that holds the finger already", base.DEC),
    broken_count = ProtoField.uint16("whorlix.broken.count", "Broken templates", base.DEC),
    broken_first_id = ProtoField.uint16("whorlix.broken.first_id", "First broken ID", base.DEC),
    identified_id = ProtoField.uint16("whorlix.identified_id", "Matching ID", base.DEC),
    learn = ProtoField.uint8("whorlix.learn", "Learn result", base.DEC),
    match_value = ProtoField.uint8("whorlix.match_value", "Match value", base.DEC),
    device_info = ProtoField.string("whorlix.device_info", "Device information"),
    serial_number = ProtoField.string("whorlix.serial_number", "Module serial number"),
    id_note = ProtoField.string("whorlix.id_note", "ID note"),
    template = ProtoField.bytes("whorlix.template", "Template data"),
    image_data = ProtoField.bytes("whorlix.image.data", "Image data"),
    firmware_data = ProtoField.bytes("whorlix.firmware.data", "Firmware data"),
    bitmap = ProtoField.bytes("whorlix.bitmap", "Enrolment bitmap"),
    enrolled_count = ProtoField.uint32("whorlix.enrolled.count", "Enrolled IDs", base.DEC),
    enrolled_id = ProtoField.uint16("whorlix.enrolled.id", "Enrolled ID", base.DEC),
    data = ProtoField.bytes("whorlix.data", "Data"),
    unused = ProtoField.bytes("whorlix.unused", "Not used"),

    -- Pairing.
    response_in = ProtoField.framenum("whorlix.response_in", "Response in", base.NONE, frametype.RESPONSE),
    response_to = ProtoField.framenum("whorlix.response_to", "Response to", base.NONE, frametype.REQUEST),
    time = ProtoField.double("whorlix.time", "Response time (ms)"),
}
local field_list = {}
for _, field in pairs(pf) do
    field_list[#field_list + 1] = field
end
whorlix.fields = field_list

local ex = {
    checksum_bad = ProtoExpert.new("whorlix.checksum.bad", "Bad checksum", expert.group.CHECKSUM,
        expert.severity.WARN),
    refused = ProtoExpert.new("whorlix.result.refused", "The module refused the command",
        expert.group.RESPONSE_CODE, expert.severity.NOTE),
    passed_over = ProtoExpert.new("whorlix.passed_over", "Passed over by the link", expert.group.SEQUENCE,
        expert.severity.NOTE),
    left_out = ProtoExpert.new("whorlix.payload_left_out.expert", "Payload left out of the capture",
        expert.group.UNDECODED, expert.severity.NOTE),
    hang_up = ProtoExpert.new("whorlix.hang_up", "The line was hung up", expert.group.SEQUENCE,
        expert.severity.NOTE),
    short = ProtoExpert.new("whorlix.short", "Too short", expert.group.MALFORMED, expert.severity.ERROR),
    length = ProtoExpert.new("whorlix.len.mismatch", "Length does not match the packet",
        expert.group.MALFORMED, expert.severity.WARN),
    unknown = ProtoExpert.new("whorlix.unknown", "Unknown record or packet", expert.group.PROTOCOL,
        expert.severity.WARN),
}
whorlix.experts = { ex.checksum_bad, ex.refused, ex.passed_over, ex.left_out, ex.hang_up, ex.short, ex.length,
    ex.unknown }

local f_direction = Field.new("frame.packet_flags_direction")
local f_interface = Field.new("frame.interface_id")
local f_comment = Field.new("frame.comment")

-- Pairing: per interface the command still waiting for its response; per frame what pairing found.
local waiting = {}
local paired = {}

function whorlix.init()
    waiting = {}
    paired = {}
end

-- Helpers.

-- Adds a little-endian field; a range past the end of the packet adds nothing and gives nil.
local function add_le(tree, field, tvb, offset, length, limit)
    if offset + length > limit then
        return nil, nil
    end
    local range = tvb(offset, length)
    return tree:add_le(field, range), range:le_uint()
end

-- Text up to its first zero byte.
local function text_of(range)
    local raw = range:raw()
    local zero = raw:find("\0", 1, true)
    if zero then
        raw = raw:sub(1, zero - 1)
    end
    return raw
end

local function add_text(tree, field, tvb, offset, length, limit)
    length = math.min(length, limit - offset)
    if length <= 0 then
        return nil
    end
    local range = tvb(offset, length)
    local text = text_of(range)
    tree:add(field, range, text)
    return text
end

-- Opaque bytes, labelled with their count (and as left out when the capture left them out).
local function add_bytes(tree, field, label, tvb, offset, length, left_out)
    if length <= 0 then
        return 0
    end
    local item = tree:add(field, tvb(offset, length))
    local text = string.format("%s (%d bytes)", label, length)
    if left_out then
        text = text .. ", left out of the capture"
    end
    item:set_text(text)
    return length
end

-- Command payloads: fn(tree, tvb, offset, limit, state) -> summary for the Info column. offset is that
-- of the first payload byte (8); limit the offset of the checksum.

local function ids_range(tree, tvb, offset, limit)
    local _, first = add_le(tree, pf.first_id, tvb, offset, 2, limit)
    local _, last = add_le(tree, pf.last_id, tvb, offset + 2, 2, limit)
    if first and last then
        return string.format("IDs %d\226\134\146%d", first, last)
    end
    return ""
end

local function one_buffer(tree, tvb, offset, limit)
    local _, buffer = add_le(tree, pf.buffer, tvb, offset, 2, limit)
    return buffer and ("buffer " .. buffer) or ""
end

local function one_id(tree, tvb, offset, limit)
    local _, id = add_le(tree, pf.id, tvb, offset, 2, limit)
    return id and ("ID " .. id) or ""
end

local function id_and_buffer(tree, tvb, offset, limit)
    local _, id = add_le(tree, pf.id, tvb, offset, 2, limit)
    local _, buffer = add_le(tree, pf.buffer, tvb, offset + 2, 2, limit)
    if id and buffer then
        return string.format("ID %d, buffer %d", id, buffer)
    end
    return ""
end

local function announced_length(tree, tvb, offset, limit)
    local _, length = add_le(tree, pf.data_length, tvb, offset, 2, limit)
    return length and string.format("%d bytes to follow", length) or ""
end

local COMMAND_PAYLOADS = {
    [0x02] = function(tree, tvb, offset, limit, state) -- SetParam
        local _, ptype = add_le(tree, pf.param_type, tvb, offset, 1, limit)
        local _, value = add_le(tree, pf.param_value, tvb, offset + 1, 4, limit)
        state.param_type = ptype
        if ptype and value then
            return string.format("%s = %d", PARAM_NAMES[ptype] or ("parameter " .. ptype), value)
        end
        return ""
    end,
    [0x03] = function(tree, tvb, offset, limit, state) -- GetParam
        local _, ptype = add_le(tree, pf.param_type, tvb, offset, 1, limit)
        state.param_type = ptype
        return ptype and (PARAM_NAMES[ptype] or ("parameter " .. ptype)) or ""
    end,
    [0x06] = announced_length, -- SetIdNote
    [0x07] = one_id, -- GetIdNote
    [0x08] = announced_length, -- SetModuleSN
    [0x0D] = function(tree, tvb, offset, limit) -- UpgradeFirmware
        local _, length = add_le(tree, pf.firmware_length, tvb, offset, 4, limit)
        return length and string.format("%d bytes", length) or ""
    end,
    [0x22] = function(tree, tvb, offset, limit) -- UpImage
        local _, itype = add_le(tree, pf.image_type, tvb, offset, 1, limit)
        return itype and ("type " .. itype) or ""
    end,
    [0x23] = function(tree, tvb, offset, limit) -- DownImage
        local _, width = add_le(tree, pf.image_width, tvb, offset, 2, limit)
        local _, height = add_le(tree, pf.image_height, tvb, offset + 2, 2, limit)
        if width and height then
            return string.format("%d\195\151%d", width, height)
        end
        return ""
    end,
    [0x24] = function(tree, tvb, offset, limit) -- SwitchSensor
        local _, value = add_le(tree, pf.sensor_switch, tvb, offset, 2, limit)
        return value and (value == 0 and "off" or "on") or ""
    end,
    [0x40] = id_and_buffer, -- StoreTemplate
    [0x41] = id_and_buffer, -- LoadTemplate
    [0x42] = one_buffer, -- UpTemplate
    [0x43] = announced_length, -- DownTemplate
    [0x44] = ids_range, -- DeleteId
    [0x45] = ids_range, -- GetEmptyId
    [0x46] = one_id, -- GetStatus
    [0x47] = ids_range, -- GetBrokenId
    [0x48] = ids_range, -- GetUserCount
    [0x60] = one_buffer, -- Generate
    [0x61] = function(tree, tvb, offset, limit) -- Merge
        local _, buffer = add_le(tree, pf.buffer, tvb, offset, 2, limit)
        local _, count = add_le(tree, pf.merge_count, tvb, offset + 2, 1, limit)
        if buffer and count then
            return string.format("buffer %d, %d templates", buffer, count)
        end
        return ""
    end,
    [0x62] = function(tree, tvb, offset, limit) -- Match
        local _, first = add_le(tree, pf.buffer, tvb, offset, 2, limit)
        local _, second = add_le(tree, pf.buffer2, tvb, offset + 2, 2, limit)
        if first and second then
            return string.format("buffers %d and %d", first, second)
        end
        return ""
    end,
    [0x63] = function(tree, tvb, offset, limit) -- Identify
        local _, buffer = add_le(tree, pf.buffer, tvb, offset, 2, limit)
        local range = ids_range(tree, tvb, offset + 2, limit)
        return buffer and string.format("buffer %d, %s", buffer, range) or ""
    end,
    [0x64] = id_and_buffer, -- Verify
}

-- Response values, from offset 10 on: fn(tree, tvb, offset, limit, result, state) -> summary. Most are
-- there on success only.

-- One value of `size` bytes that the module sends on success alone, summed up by string.format(fmt, value).
local function on_success(field, size, fmt)
    return function(tree, tvb, offset, limit, result)
        if result ~= 0 then
            return nil
        end
        local _, value = add_le(tree, field, tvb, offset, size, limit)
        return value and string.format(fmt, value)
    end
end

local RESPONSE_VALUES = {
    [0x03] = function(tree, tvb, offset, limit, result, state) -- GetParam
        if result ~= 0 then
            return nil
        end
        if state.param_type then
            local item = tree:add(pf.param_type, state.param_type)
            item:set_generated()
        end
        local _, value = add_le(tree, pf.param_value, tvb, offset, 4, limit)
        if value == nil then
            return nil
        end
        local name = state.param_type and PARAM_NAMES[state.param_type]
        return name and string.format("%s = %d", name, value) or ("value " .. value)
    end,
    [0x04] = on_success(pf.data_length, 2, "%d bytes to follow"), -- GetDeviceInfo
    [0x21] = function(tree, tvb, offset, limit, result) -- IsPressFinger
        if result ~= 0 then
            return nil
        end
        local item, finger = add_le(tree, pf.finger, tvb, offset, 1, limit)
        if finger == nil then
            return nil
        end
        local text = finger ~= 0 and "finger on the sensor" or "no finger"
        item:append_text(" (" .. text .. ")")
        return text
    end,
    [0x22] = function(tree, tvb, offset, limit, result) -- UpImage
        if result ~= 0 then
            return nil
        end
        local _, width = add_le(tree, pf.image_width, tvb, offset, 2, limit)
        local _, height = add_le(tree, pf.image_height, tvb, offset + 2, 2, limit)
        if width and height then
            return string.format("%d\195\151%d", width, height)
        end
    end,
    [0x40] = function(tree, tvb, offset, limit, result) -- StoreTemplate
        if result ~= 24 then
            return nil
        end
        local _, id = add_le(tree, pf.duplicate_id, tvb, offset, 2, limit)
        return id and ("held by ID " .. id)
    end,
    [0x45] = on_success(pf.empty_id, 2, "first empty ID %d"), -- GetEmptyId
    [0x46] = function(tree, tvb, offset, limit, result) -- GetStatus
        if result ~= 0 then
            return nil
        end
        local item, status = add_le(tree, pf.status, tvb, offset, 1, limit)
        if status == nil then
            return nil
        end
        local text = status == 0 and "empty" or "enrolled"
        item:append_text(" (" .. text .. ")")
        return text
    end,
    [0x47] = function(tree, tvb, offset, limit, result) -- GetBrokenId
        if result ~= 0 then
            return nil
        end
        local _, count = add_le(tree, pf.broken_count, tvb, offset, 2, limit)
        local _, first = add_le(tree, pf.broken_first_id, tvb, offset + 2, 2, limit)
        if count and first then
            return string.format("%d broken, first ID %d", count, first)
        end
    end,
    [0x48] = on_success(pf.user_count, 2, "count %d"), -- GetUserCount
    [0x49] = on_success(pf.data_length, 2, "%d bytes to follow"), -- GetEnrolledIdList
    [0x62] = on_success(pf.match_value, 1, "match value %d"), -- Match
    [0x63] = function(tree, tvb, offset, limit, result) -- Identify
        if result ~= 0 then
            return nil
        end
        local _, id = add_le(tree, pf.identified_id, tvb, offset, 2, limit)
        add_le(tree, pf.learn, tvb, offset + 2, 1, limit)
        return id and ("ID " .. id)
    end,
    [0x64] = function(tree, tvb, offset, limit) -- Verify: the learn result comes whatever the result
        local _, learn = add_le(tree, pf.learn, tvb, offset + 2, 1, limit)
        return learn and ("learn " .. learn)
    end,
}

-- Command data packets, from offset 8 to the checksum: fn(tree, tvb, offset, limit, left_out) -> summary.

local COMMAND_DATA = {
    [0x06] = function(tree, tvb, offset, limit) -- SetIdNote
        local _, id = add_le(tree, pf.id, tvb, offset, 2, limit)
        add_text(tree, pf.id_note, tvb, offset + 2, ID_NOTE_SIZE, limit)
        return id and ("ID " .. id)
    end,
    [0x08] = function(tree, tvb, offset, limit) -- SetModuleSN
        local sn = add_text(tree, pf.serial_number, tvb, offset, MODULE_SN_SIZE, limit)
        return sn and string.format("\"%s\"", sn)
    end,
    [0x0D] = function(tree, tvb, offset, limit, left_out) -- UpgradeFirmware
        local n = add_bytes(tree, pf.firmware_data, "Firmware data", tvb, offset, limit - offset, left_out)
        return string.format("%d bytes of firmware", n)
    end,
    [0x23] = function(tree, tvb, offset, limit, left_out) -- DownImage
        local _, chunk = add_le(tree, pf.image_chunk, tvb, offset, 2, limit)
        local n = add_bytes(tree, pf.image_data, "Image data", tvb, offset + 2, limit - offset - 2, left_out)
        return chunk and string.format("chunk %d, %d pixels", chunk, n)
    end,
    [0x43] = function(tree, tvb, offset, limit, left_out) -- DownTemplate
        local _, buffer = add_le(tree, pf.buffer, tvb, offset, 2, limit)
        local n = add_bytes(tree, pf.template, "Template data", tvb, offset + 2, limit - offset - 2, left_out)
        return buffer and string.format("buffer %d, template %d bytes", buffer, n)
    end,
}

-- Response data packets, from offset 10 (after the result) to the checksum.

local function enrolled_ids(tree, tvb, offset, length)
    local count = 0
    for i = 0, length - 1 do
        local byte = tvb(offset + i, 1):uint()
        for bit = 0, 7 do
            local id = 8 * i + bit
            if id > 0 and math.floor(byte / 2 ^ bit) % 2 == 1 then
                count = count + 1
                if count <= ENROLLED_IDS_LISTED then
                    local item = tree:add(pf.enrolled_id, tvb(offset + i, 1), id)
                    item:set_generated()
                end
            end
        end
    end
    local item = tree:add(pf.enrolled_count, count)
    item:set_generated()
    return count
end

local RESPONSE_DATA = {
    [0x04] = function(tree, tvb, offset, limit) -- GetDeviceInfo
        local info = add_text(tree, pf.device_info, tvb, offset, limit - offset, limit)
        return info and string.format("\"%s\"", info)
    end,
    [0x07] = function(tree, tvb, offset, limit) -- GetIdNote
        local note = add_text(tree, pf.id_note, tvb, offset, ID_NOTE_SIZE, limit)
        return note and string.format("note \"%s\"", note)
    end,
    [0x09] = function(tree, tvb, offset, limit) -- GetModuleSN
        local sn = add_text(tree, pf.serial_number, tvb, offset, MODULE_SN_SIZE, limit)
        return sn and string.format("\"%s\"", sn)
    end,
    [0x22] = function(tree, tvb, offset, limit, left_out) -- UpImage
        if limit < IMAGE_DATA_OFFSET then
            return nil
        end
        tree:add(pf.image_unused, tvb(offset, IMAGE_DATA_OFFSET - offset))
        local n = add_bytes(tree, pf.image_data, "Image data", tvb, IMAGE_DATA_OFFSET, limit - IMAGE_DATA_OFFSET,
            left_out)
        return string.format("%d pixels", n)
    end,
    [0x42] = function(tree, tvb, offset, limit, left_out) -- UpTemplate
        local n = add_bytes(tree, pf.template, "Template data", tvb, offset, limit - offset, left_out)
        return string.format("template %d bytes", n)
    end,
    [0x49] = function(tree, tvb, offset, limit) -- GetEnrolledIdList
        local length = limit - offset
        if length <= 0 then
            return nil
        end
        local bitmap = tree:add(pf.bitmap, tvb(offset, length))
        bitmap:set_text(string.format("Enrolment bitmap (%d bytes)", length))
        return string.format("%d enrolled", enrolled_ids(bitmap, tvb, offset, length))
    end,
}

-- Pairing, done when a frame is first dissected. A command waits on its link for the next response of the
-- same code, addressed to the host that sent it (the link passes other hosts' answers over); a command
-- data packet waits for a response data packet. A packet marked as passed over pairs with nothing.

-- The link a record came over. tshark -2 gives its first reading of the file no fields (the interface,
-- the comments) unless a filter asks for some: the transport then stands for the interface.
local function link_of(tvb)
    local interface = f_interface()
    if interface then
        return "interface " .. interface.value
    end
    return "transport " .. tvb(1, 1):uint()
end

local function pair(pinfo, link, packet)
    local number = pinfo.number
    local prefix = packet.prefix
    local is_command = prefix == PREFIX_COMMAND or prefix == PREFIX_COMMAND_DATA
    local is_response = prefix == PREFIX_RESPONSE or prefix == PREFIX_RESPONSE_DATA
    if is_command and packet.direction ~= DIRECTION_INBOUND then
        waiting[link] = { frame = number, command = packet.command, host = packet.src,
            data = prefix == PREFIX_COMMAND_DATA, time = pinfo.abs_ts, param_type = packet.param_type }
        paired[number] = {}
    elseif is_response and packet.direction ~= DIRECTION_OUTBOUND and not packet.passed_over then
        local awaited = waiting[link]
        if awaited and awaited.command == packet.command and awaited.data == (prefix == PREFIX_RESPONSE_DATA)
            and (prefix == PREFIX_RESPONSE_DATA or packet.dst == awaited.host) then
            waiting[link] = nil
            paired[awaited.frame].response_in = number
            -- Microseconds, as the capture keeps them.
            local us = math.floor((pinfo.abs_ts - awaited.time) * 1e6 + 0.5)
            paired[number] = { response_to = awaited.frame, time = us / 1000, param_type = awaited.param_type }
        end
    end
end

-- The packet inside a record of kind packet.

local function dissect_packet(tvb, pinfo, tree, offset, left_out, direction, passed_over)
    local link = link_of(tvb)
    local size = tvb:len() - offset
    local ptree = tree:add(tvb(offset), "Packet")
    if size < DATA_PACKET_OVERHEAD then
        ptree:add_proto_expert_info(ex.short, string.format("A packet of %d bytes is too short", size))
        return string.format("Packet of %d bytes, too short", size)
    end
    local p = tvb(offset):tvb()
    local prefix = p(0, 2):le_uint()
    local command = p(4, 2):le_uint()
    local length = p(6, 2):le_uint()
    local ptype = PACKET_TYPES[prefix]
    local packet = { prefix = prefix, command = command, src = p(2, 1):uint(), dst = p(3, 1):uint(),
        direction = direction, passed_over = passed_over }
    ptree:add_le(pf.prefix, p(0, 2))
    local type_item = ptree:add(pf.packet_type, p(0, 2), ptype or "unknown")
    type_item:set_generated()
    if not ptype then
        type_item:add_proto_expert_info(ex.unknown, string.format("Unknown prefix 0x%04X", prefix))
    end
    ptree:add(pf.src_id, p(2, 1))
    ptree:add(pf.dst_id, p(3, 1))
    ptree:add_le(pf.cmd, p(4, 2))
    local length_item = ptree:add_le(pf.len, p(6, 2))
    pinfo.cols.src = "ID " .. p(2, 1):uint()
    pinfo.cols.dst = "ID " .. p(3, 1):uint()
    ptree:append_text(string.format(": %s %s", ptype or "unknown", command_name(command)))

    local fixed = prefix == PREFIX_COMMAND or prefix == PREFIX_RESPONSE
    if fixed and size ~= FIXED_PACKET_SIZE then
        length_item:add_proto_expert_info(ex.length,
            string.format("A %s packet has %d bytes, not %d", ptype, size, FIXED_PACKET_SIZE))
    elseif ptype and not fixed and size ~= length + DATA_PACKET_OVERHEAD then
        length_item:add_proto_expert_info(ex.length,
            string.format("Length %d makes a packet of %d bytes, not %d", length, length + DATA_PACKET_OVERHEAD,
                size))
    end

    -- The checksum closes the packet: the sum of every byte before it.
    local limit = size - 2
    local bytes = p(0, limit):bytes()
    local sum = 0
    for i = 0, limit - 1 do
        sum = sum + bytes:get_index(i)
    end
    sum = sum % 65536
    local stored = p(limit, 2):le_uint()

    local state = paired[pinfo.number] or {}
    local summary
    local result
    if prefix == PREFIX_COMMAND then
        local decode = COMMAND_PAYLOADS[command]
        local param = {}
        summary = decode and decode(ptree, p, 8, limit, param)
        if not pinfo.visited then
            packet.param_type = param.param_type
            pair(pinfo, link, packet)
        end
    elseif prefix == PREFIX_COMMAND_DATA then
        local decode = COMMAND_DATA[command]
        if decode then
            summary = decode(ptree, p, 8, limit, left_out)
        else
            local n = add_bytes(ptree, pf.data, "Data", p, 8, limit - 8, left_out)
            summary = string.format("%d bytes", n)
        end
        if not pinfo.visited then
            pair(pinfo, link, packet)
        end
    elseif prefix == PREFIX_RESPONSE or prefix == PREFIX_RESPONSE_DATA then
        if not pinfo.visited then
            pair(pinfo, link, packet)
        end
        state = paired[pinfo.number] or {}
        local result_item
        result_item, result = add_le(ptree, pf.result, p, 8, 2, limit)
        if result == nil then
            length_item:add_proto_expert_info(ex.short, "No room for a result code")
            result = -1
        end
        local text = result >= 0 and result_text(result) or "no result code"
        if result >= 0 then
            local text_item = ptree:add(pf.result_text, p(8, 2), text)
            text_item:set_generated()
        end
        if result > 0 then
            result_item:add_proto_expert_info(ex.refused, string.format("Result %d: %s", result, text))
        end
        if prefix == PREFIX_RESPONSE then
            local decode = RESPONSE_VALUES[command]
            summary = decode and decode(ptree, p, 10, limit, result, state)
        elseif result == 0 then
            local decode = RESPONSE_DATA[command]
            if decode then
                summary = decode(ptree, p, 10, limit, left_out)
            else
                local n = add_bytes(ptree, pf.data, "Data", p, 10, limit - 10, left_out)
                summary = n > 0 and string.format("%d bytes", n) or nil
            end
        end
        local outcome = text
        if result > 0 then
            outcome = string.format("result %d \"%s\"", result, text)
        end
        summary = summary and (outcome .. ", " .. summary) or outcome
    else
        add_bytes(ptree, pf.data, "Data", p, 8, limit - 8, left_out)
    end

    local checksum_item = ptree:add_le(pf.checksum, p(limit, 2))
    local calculated = ptree:add(pf.checksum_calculated, p(limit, 2), sum)
    calculated:set_generated()
    local status_item = ptree:add(pf.checksum_status, p(limit, 2), sum == stored and 1 or 0)
    status_item:set_generated()
    if sum == stored then
        checksum_item:append_text(" [correct]")
    else
        checksum_item:append_text(string.format(" [incorrect, should be 0x%04x]", sum))
        checksum_item:add_proto_expert_info(ex.checksum_bad,
            string.format("Bad checksum 0x%04x, should be 0x%04x", stored, sum))
    end

    if state.response_in then
        local item = ptree:add(pf.response_in, state.response_in)
        item:set_generated()
    end
    if state.response_to then
        local to = ptree:add(pf.response_to, state.response_to)
        to:set_generated()
        local time = ptree:add(pf.time, state.time)
        time:set_generated()
    end

    local head = ptype and (ptype:sub(1, 1):upper() .. ptype:sub(2)) or string.format("Prefix 0x%04X", prefix)
    local info = head .. " " .. command_name(command)
    if summary and summary ~= "" then
        local answer = prefix == PREFIX_RESPONSE or prefix == PREFIX_RESPONSE_DATA
        info = info .. (answer and ": " or " ") .. summary
    end
    if sum ~= stored then
        info = info .. " [BAD CHECKSUM]"
    end
    return info
end

local function dissect_raw(tvb, tree, offset, command, left_out)
    local length = tvb:len() - offset
    local item = tree:add(pf.raw_length, length)
    item:set_generated()
    local label = command == 0x0D and "Firmware data" or "Image data"
    if length > 0 then
        add_bytes(tree, pf.raw_data, label, tvb, offset, length, left_out)
    end
    return string.format("Raw transfer %s, %d bytes", command_name(command), length)
end

function whorlix.dissector(tvb, pinfo, tree)
    pinfo.cols.protocol = "Whorlix"
    local root = tree:add(whorlix, tvb())
    if tvb:len() < RECORD_HEADER_SIZE then
        root:add_proto_expert_info(ex.short, "The record is shorter than its 8-byte header")
        pinfo.cols.info = "Record too short"
        return
    end

    -- The frame's packet flags; the point-to-point direction that Wireshark takes from them when the
    -- fields are not at hand.
    local direction_field = f_direction()
    local direction = direction_field and direction_field.value or nil
    if direction ~= DIRECTION_INBOUND and direction ~= DIRECTION_OUTBOUND then
        direction = nil
    end
    if direction == nil and pinfo.p2p_dir == 1 then
        direction = DIRECTION_INBOUND
    elseif direction == nil and pinfo.p2p_dir == 0 then
        direction = DIRECTION_OUTBOUND
    end
    local notes = {}
    local passed_over = false
    for _, comment in ipairs({ f_comment() }) do
        local text = comment.value
        notes[#notes + 1] = text
        if text:find("^passed over") then
            passed_over = true
        end
    end

    local kind = tvb(0, 1):uint()
    local flags = tvb(2, 1):uint()
    local left_out = flags % 2 == 1
    root:add(pf.kind, tvb(0, 1))
    root:add(pf.transport, tvb(1, 1))
    local flags_item = root:add(pf.flags, tvb(2, 1))
    flags_item:add(pf.payload_left_out, tvb(2, 1))
    if left_out then
        flags_item:add_proto_expert_info(ex.left_out)
    end
    if direction then
        local item = root:add(pf.direction, direction)
        item:set_generated()
    end
    for _, text in ipairs(notes) do
        local item = root:add(pf.comment, text)
        item:set_generated()
        if text:find("^passed over") then
            item:add_proto_expert_info(ex.passed_over, "Passed over by the link: " .. text:sub(14))
        end
    end

    local info
    if kind == KIND_PACKET then
        info = dissect_packet(tvb, pinfo, root, RECORD_HEADER_SIZE, left_out, direction, passed_over)
    elseif kind == KIND_RAW then
        local command = tvb(4, 2):le_uint()
        root:add_le(pf.raw_cmd, tvb(4, 2))
        info = dissect_raw(tvb, root, RECORD_HEADER_SIZE, command, left_out)
        if direction then
            local inbound = direction == DIRECTION_INBOUND
            info = info .. (inbound and " from the module" or " to the module")
            pinfo.cols.src = inbound and "module" or "host"
            pinfo.cols.dst = inbound and "host" or "module"
        end
    elseif kind == KIND_EVENT then
        local event = tvb(6, 2):le_uint()
        local item = root:add_le(pf.event, tvb(6, 2))
        if event == EVENT_HANG_UP then
            item:add_proto_expert_info(ex.hang_up)
        end
        info = "Event: " .. (EVENT_NAMES[event] or ("event " .. event))
    else
        root:add_proto_expert_info(ex.unknown, "Unknown record kind " .. kind)
        info = "Record of unknown kind " .. kind
    end

    if left_out then
        info = info .. " [payload left out]"
    end
    for _, text in ipairs(notes) do
        if text:find("^passed over") then
            info = info .. " [" .. text .. "]"
        end
    end
    pinfo.cols.info = info
    return tvb:len()
end

DissectorTable.get("wtap_encap"):add(wtap.USER0, whorlix)
