// Opening a drawing with the WebAssembly module and reading back what the page shows: its layers
// with their object counts, and its SVG. Used by the page's worker and by the tests under node.
"use strict";

const DrwDrawing = (() => {
  const KIND_COUNT = 32;
  const FOLDER = "/drawings";

  // The file's own name, so that the drawing is titled and its messages worded by it, as drwtool
  // words them; only what cannot be in a file name is replaced.
  function fileName(name) {
    const safe = String(name || "drawing.drw").replace(/[\/\0]/g, "_");
    return safe === "." || safe === ".." ? "drawing.drw" : safe;
  }

  function withString(module, text, call) {
    const size = module.lengthBytesUTF8(text) + 1;
    const pointer = module._malloc(size);
    try {
      module.stringToUTF8(text, pointer, size);
      return call(pointer);
    } finally {
      module._free(pointer);
    }
  }

  function message(module) {
    return module.UTF8ToString(module._viewer_message());
  }

  function layers(module) {
    const list = [];
    const count = module._viewer_layer_count();
    const counts = module._malloc(4 * KIND_COUNT);
    try {
      for (let index = 0; index < count; ++index) {
        const kinds = [];
        if (module._viewer_layer_counts(index, counts) === KIND_COUNT) {
          const numbers = new Uint32Array(module.HEAPU8.buffer, counts, KIND_COUNT);
          for (let kind = 1; kind < KIND_COUNT; ++kind)
            if (numbers[kind] > 0)
              kinds.push({ kind: module.UTF8ToString(module._viewer_kind_name(kind)), count: numbers[kind] });
        }
        list.push({
          name: module.UTF8ToString(module._viewer_layer_name(index)),
          visible: module._viewer_layer_visible(index) !== 0,
          objects: module._viewer_layer_objects(index),
          kinds,
        });
      }
    } finally {
      module._free(counts);
    }
    return list;
  }

  // Loads `bytes` as the file `name`: { status: 0, layers } or { status, message }.
  function open(module, name, bytes) {
    const FS = module.FS;
    if (!FS.analyzePath(FOLDER).exists) FS.mkdir(FOLDER);
    FS.chdir(FOLDER);
    const file = fileName(name);
    FS.writeFile(file, bytes);
    let status;
    try {
      status = withString(module, file, (pointer) => module._viewer_open(pointer));
    } finally {
      FS.unlink(file);
    }
    if (status !== 0) return { status, message: message(module) };
    return { status: 0, layers: layers(module) };
  }

  // The open drawing as SVG at width x height pixels (0 x 0: drwtool's default size):
  // { status: 0, svg } or { status, message }.
  function svg(module, width, height) {
    const status = module._viewer_svg(width | 0, height | 0);
    if (status !== 0) return { status, message: message(module) };
    const start = module._viewer_output();
    const size = module._viewer_output_size();
    const text = new TextDecoder().decode(module.HEAPU8.subarray(start, start + size));
    module._viewer_release();
    return { status: 0, svg: text };
  }

  return { open, svg, fileName };
})();

if (typeof module !== "undefined") module.exports = DrwDrawing;
