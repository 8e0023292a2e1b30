// The page: a drawing opened with the file button or dropped on the page goes to the worker,
// which answers with its SVG and its layers; the page shows the SVG fitted to the window, lets
// it be zoomed and panned, its layers shown and hidden, and the drawing saved as SVG or the view
// as PNG. Nothing is sent anywhere: the file is read here and stays here.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const drawingBox = $("drawing");
  const layerList = $("layers");
  const errorBox = $("error");
  const statusLine = $("status");
  const openInput = $("open");
  const viewButtons = ["zoom-in", "zoom-out", "zoom-fit", "save-svg", "save-png"].map($);

  const ZOOM_STEP = 1.25;

  function showError(text) {
    errorBox.textContent = text;
    errorBox.hidden = !text;
  }

  // ---- The worker ----

  let worker = null;
  let lastRequest = 0;
  const waiting = new Map();

  function startWorker() {
    try {
      worker = new Worker("viewer-worker.js");
    } catch (error) {
      showError(
        "The viewer cannot start here: this page has to come from a web server (for example " +
          "python3 -m http.server in its folder), not be opened as a file.");
      return;
    }
    worker.onmessage = (event) => {
      const resolve = waiting.get(event.data.id);
      waiting.delete(event.data.id);
      if (resolve) resolve(event.data);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      const message = "The viewer stopped: " + (event.message || "its worker failed to start");
      for (const resolve of waiting.values()) resolve({ status: -1, message });
      waiting.clear();
      worker.terminate();
      startWorker();
    };
  }

  function ask(request, transfer) {
    if (!worker) return Promise.resolve({ status: -1, message: errorBox.textContent });
    return new Promise((resolve) => {
      const id = ++lastRequest;
      waiting.set(id, resolve);
      worker.postMessage({ ...request, id }, transfer || []);
    });
  }

  // ---- The drawing shown ----

  let shown = null; // { name, svg, fit: the first viewBox, view: the current one }
  let opening = 0;

  function boxSize() {
    return { width: Math.max(1, drawingBox.clientWidth), height: Math.max(1, drawingBox.clientHeight) };
  }

  function setView(view) {
    shown.view = view;
    shown.svg.setAttribute("viewBox", `${view.x} ${view.y} ${view.width} ${view.height}`);
  }

  function clearDrawing() {
    shown = null;
    drawingBox.replaceChildren();
    layerList.replaceChildren();
    for (const button of viewButtons) button.disabled = true;
  }

  function countsText(layer) {
    const objects = layer.objects === 1 ? "1 object" : `${layer.objects} objects`;
    if (layer.kinds.length === 0) return objects;
    return objects + ": " + layer.kinds.map((k) => `${k.count} ${k.kind}`).join(", ");
  }

  function listLayers(layers) {
    layerList.replaceChildren();
    layers.forEach((layer, index) => {
      const row = document.createElement("div");
      row.className = "layer";
      const box = document.createElement("input");
      box.type = "checkbox";
      box.id = `layer-shown-${index + 1}`;
      box.checked = layer.visible;
      const group = shown.svg.querySelector(`:scope > g#layer${index + 1}`);
      box.addEventListener("change", () => {
        if (group) group.style.display = box.checked ? "" : "none";
      });
      const label = document.createElement("label");
      label.htmlFor = box.id;
      label.textContent = layer.name || `Layer ${index + 1}`;
      const counts = document.createElement("div");
      counts.className = "counts";
      counts.textContent = countsText(layer);
      row.append(box, label, counts);
      layerList.append(row);
    });
  }

  function show(name, text, layers) {
    const parsed = new DOMParser().parseFromString(text, "image/svg+xml");
    const svg = parsed.documentElement;
    if (svg.localName !== "svg" || parsed.getElementsByTagName("parsererror").length > 0)
      throw new Error(name + ": the drawing's SVG could not be read by the browser");
    drawingBox.replaceChildren(document.adoptNode(svg));
    const box = svg.viewBox.baseVal;
    shown = { name, svg, fit: { x: box.x, y: box.y, width: box.width, height: box.height } };
    shown.view = { ...shown.fit };
    listLayers(layers);
    for (const button of viewButtons) button.disabled = false;
  }

  async function openFile(file) {
    const started = performance.now();
    const mine = ++opening;
    showError("");
    document.body.classList.add("loading");
    statusLine.textContent = `Opening ${file.name}…`;
    let answer;
    try {
      const bytes = await file.arrayBuffer();
      const size = boxSize();
      answer = await ask({ type: "open", name: file.name, bytes, width: size.width, height: size.height }, [bytes]);
    } catch (error) {
      answer = { status: -1, message: `${file.name}: cannot be read: ${error.message || error}` };
    }
    if (mine !== opening) return; // another file was opened meanwhile
    document.body.classList.remove("loading");
    if (answer.status !== 0) {
      clearDrawing();
      statusLine.textContent = "";
      showError(answer.message || `${file.name}: this file cannot be shown (status ${answer.status})`);
      return;
    }
    try {
      show(file.name, answer.svg, answer.layers);
    } catch (error) {
      clearDrawing();
      statusLine.textContent = "";
      showError(error.message);
      return;
    }
    requestAnimationFrame(() => {
      const ms = Math.round(performance.now() - started);
      const objects = answer.layers.reduce((sum, layer) => sum + layer.objects, 0);
      const layers = answer.layers.length === 1 ? "1 layer" : `${answer.layers.length} layers`;
      statusLine.textContent = `${file.name}: ${layers}, ${objects} objects, shown in ${ms} ms`;
      drawingBox.dataset.shownMs = String(ms);
    });
  }

  // ---- Zoom and pan ----

  // The drawing's point under the window point (x, y).
  function drawingPoint(x, y) {
    const matrix = shown.svg.getScreenCTM();
    if (!matrix) return { x: shown.view.x + shown.view.width / 2, y: shown.view.y + shown.view.height / 2 };
    return new DOMPoint(x, y).matrixTransform(matrix.inverse());
  }

  function zoom(factor, at) {
    if (!shown) return;
    const v = shown.view;
    const p = at || { x: v.x + v.width / 2, y: v.y + v.height / 2 };
    setView({
      x: p.x - (p.x - v.x) / factor,
      y: p.y - (p.y - v.y) / factor,
      width: v.width / factor,
      height: v.height / factor,
    });
  }

  $("zoom-in").addEventListener("click", () => zoom(ZOOM_STEP));
  $("zoom-out").addEventListener("click", () => zoom(1 / ZOOM_STEP));
  $("zoom-fit").addEventListener("click", () => shown && setView({ ...shown.fit }));

  drawingBox.addEventListener("wheel", (event) => {
    if (!shown) return;
    event.preventDefault();
    const steps = event.deltaMode === 0 ? event.deltaY / 100 : event.deltaY / 3;
    zoom(Math.pow(ZOOM_STEP, -steps), drawingPoint(event.clientX, event.clientY));
  }, { passive: false });

  let drag = null;
  drawingBox.addEventListener("pointerdown", (event) => {
    if (!shown || event.button !== 0) return;
    const matrix = shown.svg.getScreenCTM();
    if (!matrix) return;
    drag = { x: event.clientX, y: event.clientY, view: { ...shown.view }, scale: matrix.a };
    drawingBox.setPointerCapture(event.pointerId);
    drawingBox.classList.add("dragging");
  });
  drawingBox.addEventListener("pointermove", (event) => {
    if (!drag) return;
    setView({
      ...drag.view,
      x: drag.view.x - (event.clientX - drag.x) / drag.scale,
      y: drag.view.y - (event.clientY - drag.y) / drag.scale,
    });
  });
  const endDrag = () => {
    drag = null;
    drawingBox.classList.remove("dragging");
  };
  drawingBox.addEventListener("pointerup", endDrag);
  drawingBox.addEventListener("pointercancel", endDrag);

  // ---- Downloads ----

  function download(blob, name) {
    const url = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  function outputName(extension) {
    return shown.name.replace(/\.drw$/i, "") + extension;
  }

  $("save-svg").addEventListener("click", async () => {
    if (!shown) return;
    const name = outputName(".svg");
    const answer = await ask({ type: "svg", width: 0, height: 0 });
    if (answer.status !== 0) {
      showError(answer.message);
      return;
    }
    download(new Blob([answer.svg], { type: "image/svg+xml" }), name);
  });

  $("save-png").addEventListener("click", () => {
    if (!shown) return;
    const name = outputName(".png");
    const { width, height } = boxSize();
    const copy = shown.svg.cloneNode(true);
    copy.setAttribute("width", `${width}px`);
    copy.setAttribute("height", `${height}px`);
    const text = new XMLSerializer().serializeToString(copy);
    const url = URL.createObjectURL(new Blob([text], { type: "image/svg+xml" }));
    const image = new Image();
    image.onload = () => {
      const canvas = document.createElement("canvas");
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext("2d");
      context.fillStyle = "#fff";
      context.fillRect(0, 0, width, height);
      context.drawImage(image, 0, 0, width, height);
      URL.revokeObjectURL(url);
      canvas.toBlob((png) => {
        if (png) download(png, name);
        else showError(`${name}: the browser could not make the PNG`);
      }, "image/png");
    };
    image.onerror = () => {
      URL.revokeObjectURL(url);
      showError(`${name}: the browser could not draw the view`);
    };
    image.src = url;
  });

  // ---- Opening ----

  openInput.addEventListener("change", () => {
    const file = openInput.files[0];
    if (file) openFile(file);
    openInput.value = "";
  });

  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) document.body.classList.remove("dropping");
  });
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dropping");
    const file = event.dataTransfer.files[0];
    if (file) openFile(file);
  });

  startWorker();
})();
