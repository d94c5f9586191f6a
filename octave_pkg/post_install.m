function post_install(desc)
  % Octave reads the help of a MEX function from the M-file of the same name
  % in the MEX file's own folder, and pkg puts compiled files in a folder of
  % their own: move each module's help file next to its module.
  modules = dir(fullfile(desc.archprefix, '*', '*.mex'));
  for k = 1:numel(modules)
    [~, name] = fileparts(modules(k).name);
    help_file = fullfile(desc.dir, [name '.m']);
    if exist(help_file, 'file')
      [ok, msg] = movefile(help_file, modules(k).folder);
      if ~ok
        error('network_toolbox:install', 'Cannot move %s next to its module: %s', help_file, msg);
      end
    end
  end
end
