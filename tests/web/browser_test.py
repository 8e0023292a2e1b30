"""The page in headless Chromium, served on 127.0.0.1: every example opened through #open looks as
drwtool render paints it, unticking a layer hides it, a file that is not a drawing shows the
library's message, and a drawing of 10^5 objects opens while the page keeps answering.

Run by ctest with DRW_WEB_DIR (the built page), DRWTOOL, DRW_EXAMPLES, DRW_LARGE_DRAWING_TOOL and
DRW_SCREENSHOT (where a screenshot of the page showing the floorplan is written) and
DRW_WEB_FAILURES (where the images of a failed comparison are kept) in the environment.
"""
import functools
import http.server
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

import pytest
from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

WEB_DIR = os.environ["DRW_WEB_DIR"]
DRWTOOL = os.environ["DRWTOOL"]
EXAMPLES = os.environ["DRW_EXAMPLES"]
EXAMPLE_NAMES = sorted(n for n in os.listdir(EXAMPLES) if n.endswith(".drw"))

# A screenshot matches drwtool render when at most this share of its pixels differ from the
# render by more than PIXEL_FUZZ of the colour range. Chromium and cairo smooth edges and draw
# glyphs each their own way, so edges and letters differ by a pixel here and there; a shape
# missing, moved or recoloured differs over far more.
PIXEL_FUZZ = "25%"
MAX_DIFFERING_SHARE = 0.03

WINDOW = (1200, 860)
SHOW_TIMEOUT = 20


@pytest.fixture(scope="module")
def scratch():
    folder = tempfile.mkdtemp(prefix="drw-web-page-")
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture(scope="module")
def server():
    handler = functools.partial(QuietHandler, directory=WEB_DIR)
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=httpd.serve_forever, daemon=True)
    thread.start()
    yield f"http://127.0.0.1:{httpd.server_address[1]}/"
    httpd.shutdown()
    httpd.server_close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


@pytest.fixture(scope="module")
def browser(scratch):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "chromium"
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--force-device-scale-factor=1",
                 f"--window-size={WINDOW[0]},{WINDOW[1]}",
                 "--user-data-dir=" + os.path.join(scratch, "profile")]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    options.add_experimental_option("prefs", {"download.default_directory": os.path.join(scratch, "downloads")})
    # Chromium and its driver keep their temporary files in the test's folder.
    environment = {**os.environ, "TMPDIR": scratch, "HOME": scratch}
    service = Service(executable_path=shutil.which("chromedriver") or "chromedriver",
                      log_path=os.path.join(scratch, "chromedriver.log"), env=environment)
    try:
        driver = webdriver.Chrome(service=service, options=options)
    except WebDriverException as error:
        # A machine whose Chromium cannot start is not a failure of the page: say so, skip (77).
        pytest.exit(f"skipped: headless Chromium cannot start here: {error.msg}", returncode=77)
    yield driver
    driver.quit()


def open_page(driver, server):
    driver.get(server)
    WebDriverWait(driver, SHOW_TIMEOUT).until(lambda d: d.execute_script("return document.readyState") == "complete")


def open_file(driver, path):
    """Opens the file through #open; the seconds until the page showed it (or its message)."""
    driver.execute_script("document.getElementById('drawing').removeAttribute('data-shown-ms')")
    start = time.monotonic()
    driver.find_element(By.ID, "open").send_keys(path)
    WebDriverWait(driver, SHOW_TIMEOUT).until(lambda d: d.execute_script(
        "return document.getElementById('drawing').dataset.shownMs !== undefined"
        " || !document.getElementById('error').hidden"))
    return time.monotonic() - start


def differing_pixels(scratch, shot, reference, diff):
    """Pixels of `shot` that differ from `reference` by more than PIXEL_FUZZ; the difference
    image is written to `diff`."""
    run = subprocess.run(["compare", "-metric", "AE", "-fuzz", PIXEL_FUZZ, shot, reference, diff],
                         capture_output=True, text=True, cwd=scratch)
    match = re.match(r"\s*([0-9.e+]+)", run.stderr)
    assert match, f"compare failed: {run.stderr}"
    return float(match.group(1))


def render(scratch, example, width, height, layers=()):
    out = os.path.join(scratch, "render.png")
    command = [DRWTOOL, "render", os.path.join(EXAMPLES, example), out, "--width", str(width),
               "--height", str(height), "--exact-size"]
    for layer in layers:
        command += ["--layer", layer]
    subprocess.run(command, check=True, cwd=scratch)
    return out


def compare_with_render(driver, scratch, example, label, layers=()):
    box = driver.find_element(By.CSS_SELECTOR, "#drawing")
    width = driver.execute_script("return arguments[0].clientWidth", box)
    height = driver.execute_script("return arguments[0].clientHeight", box)
    shot = os.path.join(scratch, f"{label}-page.png")
    with open(shot, "wb") as f:
        f.write(box.screenshot_as_png)
    reference = render(scratch, example, width, height, layers)
    diff = os.path.join(scratch, f"{label}-differences.png")
    differing = differing_pixels(scratch, shot, reference, diff)
    share = differing / (width * height)
    if share > MAX_DIFFERING_SHARE:
        kept = os.path.join(os.environ["DRW_WEB_FAILURES"], label)
        os.makedirs(kept, exist_ok=True)
        for f in (shot, reference, diff):
            shutil.copy(f, kept)
        pytest.fail(f"{label}: {share:.2%} of the {width} x {height} pixels differ from drwtool render "
                    f"(at most {MAX_DIFFERING_SHARE:.0%}); page, render and differences in {kept}")
    return shot, share


@pytest.mark.parametrize("example", EXAMPLE_NAMES)
def test_every_example_looks_as_drwtool_renders_it(browser, server, scratch, example):
    open_page(browser, server)
    seconds = open_file(browser, os.path.join(EXAMPLES, example))
    assert browser.find_element(By.ID, "error").get_attribute("hidden") is not None, \
        browser.find_element(By.ID, "error").text
    shot, share = compare_with_render(browser, scratch, example, example[:-4])
    print(f"{example}: shown {seconds * 1000:.0f} ms after it was given to #open "
          f"(the page: {browser.find_element(By.ID, 'drawing').get_attribute('data-shown-ms')} ms); "
          f"{share:.2%} of the pixels differ from drwtool render")
    if example == "floorplan.drw" and os.environ.get("DRW_SCREENSHOT"):
        target = os.environ["DRW_SCREENSHOT"]
        if os.access(os.path.dirname(target), os.W_OK):
            browser.save_screenshot(os.path.join(scratch, "whole-page.png"))
            shutil.copy(os.path.join(scratch, "whole-page.png"), target)


def test_each_layer_is_listed_in_file_order_with_its_name_and_counts(browser, server):
    open_page(browser, server)
    open_file(browser, os.path.join(EXAMPLES, "floorplan.drw"))
    info = subprocess.run([DRWTOOL, "info", os.path.join(EXAMPLES, "floorplan.drw")],
                          capture_output=True, text=True, check=True).stdout
    expected = re.findall(r'layer \d+ "([^"]*)": (\d+) objects', info)
    boxes = browser.find_elements(By.CSS_SELECTOR, "#layers input[type=checkbox]")
    names = [browser.execute_script("return arguments[0].labels[0].textContent", b) for b in boxes]
    assert names == [name for name, _ in expected]
    counts = [e.text for e in browser.find_elements(By.CSS_SELECTOR, "#layers .counts")]
    assert [c.split(" ")[0] for c in counts] == [n for _, n in expected]
    assert all(b.is_selected() for b in boxes)


def test_unticking_a_layer_hides_its_objects(browser, server, scratch):
    open_page(browser, server)
    open_file(browser, os.path.join(EXAMPLES, "floorplan.drw"))
    boxes = browser.find_elements(By.CSS_SELECTOR, "#layers input[type=checkbox]")
    names = [browser.execute_script("return arguments[0].labels[0].textContent", b) for b in boxes]
    hidden = names.index("Furniture")
    boxes[hidden].click()
    group = browser.find_element(By.CSS_SELECTOR, f"#drawing svg > g#layer{hidden + 1}")
    assert group.value_of_css_property("display") == "none"
    # What is left looks as drwtool paints the other layers alone.
    compare_with_render(browser, scratch, "floorplan.drw", "without-furniture",
                        [n for n in names if n != "Furniture"])
    boxes[hidden].click()
    assert group.value_of_css_property("display") != "none"


def drwtool_message(scratch, name, data):
    path = os.path.join(scratch, name)
    with open(path, "wb") as f:
        f.write(data)
    run = subprocess.run([DRWTOOL, "info", name], capture_output=True, text=True, cwd=scratch)
    assert run.returncode != 0
    return path, run.stderr


@pytest.mark.parametrize("name, make", [
    ("damaged.drw", lambda: open(os.path.join(EXAMPLES, "floorplan.drw"), "rb").read()[:300]),
    ("photo.drw", lambda: bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010802000000")),
])
def test_a_file_that_is_not_a_drawing_shows_the_librarys_message(browser, server, scratch, name, make):
    open_page(browser, server)
    open_file(browser, os.path.join(EXAMPLES, "floorplan.drw"))
    path, told = drwtool_message(scratch, name, make())
    open_file(browser, path)
    error = browser.find_element(By.ID, "error")
    assert error.is_displayed()
    assert error.text and error.text in told, f"page: {error.text!r}; drwtool: {told!r}"
    assert not browser.find_elements(By.CSS_SELECTOR, "#drawing svg"), "the previous drawing is still shown"


def test_a_drawing_of_100000_objects_opens_while_the_page_answers(browser, server, scratch):
    large = os.path.join(scratch, "large.drw")
    subprocess.run([os.environ["DRW_LARGE_DRAWING_TOOL"], large, "100000"], check=True)
    open_page(browser, server)
    # The page counts the animation frames it draws while the drawing loads: a page whose thread
    # is held by the load draws none until the load ends.
    browser.execute_script("""
        window.framesWhileLoading = 0;
        const tick = () => { if (document.body.classList.contains('loading')) ++window.framesWhileLoading;
                             requestAnimationFrame(tick); };
        requestAnimationFrame(tick);""")
    seconds = open_file(browser, large)
    assert browser.find_element(By.ID, "error").get_attribute("hidden") is not None, \
        browser.find_element(By.ID, "error").text
    drawn = browser.execute_script("return document.querySelectorAll('#drawing svg > g > *').length")
    assert drawn == 100000
    frames = browser.execute_script("return window.framesWhileLoading")
    print(f"10^5 objects: shown in {seconds:.2f} s; the page drew {frames} frames meanwhile")
    assert frames >= 2, "the page drew no frames while the drawing loaded"


def view_box(driver):
    text = driver.execute_script("return document.querySelector('#drawing svg').getAttribute('viewBox')")
    return [float(v) for v in text.split()]


def test_wheel_and_buttons_zoom_about_their_point_and_dragging_pans(browser, server):
    open_page(browser, server)
    open_file(browser, os.path.join(EXAMPLES, "floorplan.drw"))
    fit = view_box(browser)
    box = browser.find_element(By.ID, "drawing")
    # The wheel over the top left quarter: the drawing's point under the cursor stays there.
    under = """const svg = document.querySelector('#drawing svg'), r = svg.getBoundingClientRect();
               const p = new DOMPoint(r.left + r.width / 4, r.top + r.height / 4)
                   .matrixTransform(svg.getScreenCTM().inverse());
               return [p.x, p.y];"""
    before = browser.execute_script(under)
    browser.execute_script("""const b = arguments[0], r = b.getBoundingClientRect();
        b.dispatchEvent(new WheelEvent('wheel', {deltaY: -300, clientX: r.left + r.width / 4,
                                                 clientY: r.top + r.height / 4, bubbles: true, cancelable: true}));""", box)
    zoomed = view_box(browser)
    assert zoomed[2] < fit[2] * 0.6 and zoomed[3] < fit[3] * 0.6
    pixel = 1 / browser.execute_script("return document.querySelector('#drawing svg').getScreenCTM().a")
    assert browser.execute_script(under) == pytest.approx(before, abs=pixel)  # within a pixel
    # Dragging 100 pixels right and 50 down moves the view by as much in drawing units.
    scale = browser.execute_script("return document.querySelector('#drawing svg').getScreenCTM().a")
    webdriver.ActionChains(browser).move_to_element(box).click_and_hold().move_by_offset(100, 50).release().perform()
    panned = view_box(browser)
    assert panned[0] == pytest.approx(zoomed[0] - 100 / scale, rel=1e-3)
    assert panned[1] == pytest.approx(zoomed[1] - 50 / scale, rel=1e-3)
    browser.find_element(By.ID, "zoom-fit").click()
    assert view_box(browser) == pytest.approx(fit)
    browser.find_element(By.ID, "zoom-in").click()
    assert view_box(browser)[2] == pytest.approx(fit[2] / 1.25)
    browser.find_element(By.ID, "zoom-out").click()
    assert view_box(browser) == pytest.approx(fit)


def downloaded(folder, name):
    path = os.path.join(folder, name)
    WebDriverWait(None, SHOW_TIMEOUT, poll_frequency=0.1).until(
        lambda _: os.path.exists(path) and not os.path.exists(path + ".crdownload"))
    with open(path, "rb") as f:
        return f.read()


def test_downloads_are_drwtools_svg_and_a_png_of_the_view(browser, server, scratch):
    folder = os.path.join(scratch, "downloads")
    browser.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
    open_page(browser, server)
    open_file(browser, os.path.join(EXAMPLES, "logo.drw"))
    browser.find_element(By.ID, "save-svg").click()
    svg = downloaded(folder, "logo.svg")
    shutil.copy(os.path.join(EXAMPLES, "logo.drw"), os.path.join(scratch, "logo.drw"))
    subprocess.run([DRWTOOL, "convert", "logo.drw", "native-logo.svg"], check=True, cwd=scratch)
    with open(os.path.join(scratch, "native-logo.svg"), "rb") as f:
        assert svg == f.read(), "the downloaded SVG is not what drwtool convert writes"
    browser.find_element(By.ID, "save-png").click()
    png = downloaded(folder, "logo.png")
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    box = browser.find_element(By.ID, "drawing")
    size = [browser.execute_script(f"return arguments[0].{side}", box) for side in ("clientWidth", "clientHeight")]
    assert list(int.from_bytes(png[16 + 4 * i:20 + 4 * i], "big") for i in range(2)) == size


def test_a_dropped_drawing_opens_and_nothing_leaves_the_page(browser, server):
    open_page(browser, server)
    with open(os.path.join(EXAMPLES, "floorplan.drw"), "rb") as f:
        data = list(f.read())
    # A drop as the browser delivers one: a DataTransfer holding the file.
    browser.execute_script("""
        const file = new File([new Uint8Array(arguments[0])], 'floorplan.drw');
        const transfer = new DataTransfer();
        transfer.items.add(file);
        document.getElementById('drawing').removeAttribute('data-shown-ms');
        window.droppedAt = performance.now();
        document.getElementById('drawing').dispatchEvent(
            new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));""", data)
    WebDriverWait(browser, SHOW_TIMEOUT).until(lambda d: d.execute_script(
        "return document.getElementById('drawing').dataset.shownMs !== undefined"))
    shown = browser.execute_script("return document.getElementById('drawing').dataset.shownMs")
    print(f"floorplan.drw: shown {shown} ms after the drop")
    labels = browser.execute_script(
        "return [...document.querySelectorAll('#layers input[type=checkbox]')].map(b => b.labels[0].textContent)")
    assert labels == ["Walls", "Openings", "Furniture", "Annotations"]
    # Everything the page fetched came from its own folder, and the policy says nothing else may.
    origin = server.rstrip("/")
    fetched = browser.execute_script(
        "return performance.getEntriesByType('resource').map(e => e.name)")
    assert fetched and all(url.startswith(origin + "/") for url in fetched), fetched
    policy = browser.execute_script(
        "return document.querySelector('meta[http-equiv=Content-Security-Policy]').content")
    assert "default-src 'none'" in policy
    for directive in policy.split(";"):
        sources = directive.split()[1:]
        assert all(s in ("'self'", "'none'", "'unsafe-inline'", "data:", "blob:") for s in sources), directive
