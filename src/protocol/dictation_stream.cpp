#include "protocol/dictation_stream.h"

#include "protocol/json/record.h"

namespace voro::protocol {

const json::RecordDesc& describe(json::Tag<DictationStreamReady>) {
  static const json::RecordDesc desc = json::record<DictationStreamReady>("DictationStreamReady", {});
  return desc;
}

const json::RecordDesc& describe(json::Tag<DictationStreamInterim>) {
  static const json::RecordDesc desc = json::record<DictationStreamInterim>("DictationStreamInterim", {
      json::required<&DictationStreamInterim::text>("text"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DictationStreamFinal>) {
  static const json::RecordDesc desc = json::record<DictationStreamFinal>("DictationStreamFinal", {
      json::required<&DictationStreamFinal::text>("text"),
  });
  return desc;
}

const json::RecordDesc& describe(json::Tag<DictationStreamError>) {
  static const json::RecordDesc desc = json::record<DictationStreamError>("DictationStreamError", {
      json::required<&DictationStreamError::code>("code"),
      json::required<&DictationStreamError::message>("message"),
  });
  return desc;
}

const json::UnionDesc& describe(json::Tag<DictationStreamServerMessage>) {
  static const json::UnionDesc desc = json::tagged_union<DictationStreamServerMessage>(
      "DictationStreamServerMessage", "type", {{"ready"}, {"interim"}, {"final"}, {"error"}});
  return desc;
}

const json::RecordDesc& describe(json::Tag<DictationStreamFinish>) {
  static const json::RecordDesc desc = json::record<DictationStreamFinish>("DictationStreamFinish", {});
  return desc;
}

const json::RecordDesc& describe(json::Tag<DictationStreamCancel>) {
  static const json::RecordDesc desc = json::record<DictationStreamCancel>("DictationStreamCancel", {});
  return desc;
}

const json::UnionDesc& describe(json::Tag<DictationStreamClientMessage>) {
  static const json::UnionDesc desc = json::tagged_union<DictationStreamClientMessage>(
      "DictationStreamClientMessage", "type", {{"finish"}, {"cancel"}});
  return desc;
}

}  // namespace voro::protocol
