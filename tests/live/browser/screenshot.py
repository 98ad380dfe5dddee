#!/usr/bin/python3
"""The README's picture of the live page: an example opened in headless
chromium, its second sample selected and its centre key held, saved as a
PNG.

Usage: /usr/bin/python3 tests/live/browser/screenshot.py [example] [out.png]
(defaults: examples/choir.txt, doc/live.png; KALVOX_LIVE_BIN or build/).
"""
import os
import sys

from selenium.webdriver.common.action_chains import ActionChains

from live_page import EXAMPLES, SOURCE, LivePage, wait_for


def main():
    example = sys.argv[1] if len(sys.argv) > 1 else os.path.join(EXAMPLES, "choir.txt")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(SOURCE, "doc", "live.png")
    with open(example, encoding="utf-8") as f:
        text = f.read()
    with LivePage(text, name=os.path.basename(example)) as page:
        page.driver.set_window_size(1500, 1900)
        page.find_all("#waves tr.sample")[1].click()
        wait_for(lambda: page.find("#recipe-map").get_attribute("data-samples") != "0")
        # The pointer over the map, so that its reading shows.
        canvas = page.find("#recipe-map")
        ActionChains(page.driver).move_to_element_with_offset(canvas, -120, -60).perform()
        page.put_cursor(6)
        key = page.find('#keyboard .key[data-note="55"]')
        ActionChains(page.driver).click_and_hold(key).perform()
        # The window as tall as the page, down to the keyboard's legend.
        spare = page.driver.execute_script(
            "const body = document.body;"
            "return Math.floor(window.innerHeight - body.getBoundingClientRect().bottom"
            " - parseFloat(getComputedStyle(body).marginBottom));")
        if spare > 0:
            page.driver.set_window_size(1500, 1900 - spare)
        page.driver.save_screenshot(out)
        ActionChains(page.driver).release(key).perform()
    print(out)


if __name__ == "__main__":
    main()
