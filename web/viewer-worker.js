// The page's worker: drawings are loaded and written as SVG here, away from the page's thread,
// so that the page answers while a large drawing loads.
"use strict";

importScripts("drwviewer.js", "drawing.js");

let started = createViewer();

// A module that stopped (out of memory, say) cannot be trusted again: the next drawing gets a
// new one.
function restart() {
  started = createViewer();
}

onmessage = async (event) => {
  const request = event.data;
  let module;
  try {
    module = await started;
  } catch (error) {
    restart();
    postMessage({ id: request.id, status: -1, message: "The viewer could not start: " + error });
    return;
  }
  try {
    if (request.type === "open") {
      const opened = DrwDrawing.open(module, request.name, new Uint8Array(request.bytes));
      if (opened.status !== 0) {
        postMessage({ id: request.id, ...opened });
        return;
      }
      const drawn = DrwDrawing.svg(module, request.width, request.height);
      postMessage({ id: request.id, ...drawn, layers: opened.layers });
    } else if (request.type === "svg") {
      postMessage({ id: request.id, ...DrwDrawing.svg(module, request.width, request.height) });
    }
  } catch (error) {
    restart();
    const what = error && error.message ? error.message : String(error);
    postMessage({ id: request.id, status: -1, message: "The viewer stopped: " + what });
  }
};
