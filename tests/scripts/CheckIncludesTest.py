"""Cases of scripts/check-includes: a scratch tree with one file breaks or keeps the client's order."""

import contextlib
import importlib.machinery
import importlib.util
import io
import os
import shutil
import tempfile
import unittest

PROJECT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
SCRIPT = os.path.join(PROJECT, 'scripts', 'check-includes')


def load_check():
    loader = importlib.machinery.SourceFileLoader('check_includes', SCRIPT)
    spec = importlib.util.spec_from_loader('check_includes', loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def run(check, root):
    """(exit code, what the check wrote) for the tree at root."""
    err = io.StringIO()
    with contextlib.redirect_stderr(err):
        code = check.main(['check-includes', root])
    return code, err.getvalue()


class CheckIncludesTest(unittest.TestCase):
    def setUp(self):
        self.check = load_check()
        self.check.EXCEPTIONS = []
        self.scratch = tempfile.TemporaryDirectory()
        self.root = self.scratch.name
        self.scratch_tree()

    def tearDown(self):
        self.scratch.cleanup()

    def scratch_tree(self):
        """The scratch tree holds one Platform folder and the files a case writes."""
        if os.path.isdir(os.path.join(self.root, 'Client')):
            shutil.rmtree(os.path.join(self.root, 'Client'))
        os.makedirs(os.path.join(self.root, 'Platform', 'rtl'), exist_ok=True)
        with open(os.path.join(self.root, 'Platform', 'rtl', 'CMakeLists.txt'), 'w') as f:
            f.write('dv_platform_library(rtl LIBS Qt6::Core)\n')

    def write(self, path, include):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w') as f:
            f.write('// scratch\n\n#include "%s"\n' % include)

    def test_the_project_keeps_its_order(self):
        code, out = run(load_check(), PROJECT)
        self.assertEqual((code, out), (0, ''))

    def test_an_include_fails_with_file_line_and_rule_or_passes(self):
        order = 'helpers \u2192 transport \u2192 session \u2192 controls \u2192 grid'
        cases = [
            # (scratch file, its include, the line the check writes; None: it passes)
            ('Client/grid/Scratch.cpp', 'Client/shell/Mainp.h',
             'Client/grid/Scratch.cpp:3: includes Client/shell/Mainp.h: a Client folder includes only itself '
             'and the folders below it (%s)' % order),
            ('Client/session/Scratch.h', 'Client/controls/kSQLLookup.h',
             'Client/session/Scratch.h:3: includes Client/controls/kSQLLookup.h: a Client folder includes only '
             'itself and the folders below it (helpers \u2192 transport \u2192 session)'),
            ('Client/helpers/kScratch.cpp', 'Client/session/TksDM.h',
             'Client/helpers/kScratch.cpp:3: includes Client/session/TksDM.h: a Client folder includes only '
             'itself and the folders below it (helpers)'),
            # A data-module topic file reaches the data module from any folder, and only the data module.
            ('Client/helpers/TksDMScratch.cpp', 'Client/session/TksDM.h', None),
            ('Client/helpers/TksDMScratch.cpp', 'Client/session/kSessionControls.h',
             'Client/helpers/TksDMScratch.cpp:3: includes Client/session/kSessionControls.h: a Client folder '
             'includes only itself and the folders below it (helpers)'),
            ('Client/grid/Scratch.cpp', 'Client/session/TksDM.h', None),
            ('Client/shell/Scratch.cpp', 'Client/grid/TGridFrame.h', None),
            ('Client/grid/Scratch.cpp', 'Client/ClientVersion.h', None),
            ('Client/main.cpp', 'Client/shell/Mainp.h', None),
        ]
        for path, include, line in cases:
            with self.subTest(path=path, include=include):
                self.scratch_tree()
                self.write(path, include)
                code, out = run(self.check, self.root)
                if line is None:
                    self.assertEqual((code, out), (0, ''))
                else:
                    self.assertEqual(code, 1)
                    self.assertEqual(out.splitlines(), [line, 'check-includes: 1 include(s) against the layers'])

    def test_an_exception_lets_one_include_pass_and_fails_once_it_matches_nothing(self):
        self.check.EXCEPTIONS = [('Client/grid/Scratch.cpp', 'Client/shell/Mainp.h', 'why')]
        self.write('Client/grid/Scratch.cpp', 'Client/shell/Mainp.h')
        self.assertEqual(run(self.check, self.root), (0, ''))
        self.write('Client/grid/Scratch.cpp', 'Client/session/TksDM.h')
        code, out = run(self.check, self.root)
        self.assertEqual(code, 1)
        self.assertIn('Client/grid/Scratch.cpp: the allowed exception for Client/shell/Mainp.h matches no include '
                      'any more', out)


if __name__ == '__main__':
    unittest.main()
